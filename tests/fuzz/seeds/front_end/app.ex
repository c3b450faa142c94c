defmodule Orders.Router do
  @moduledoc "Serves orders."
  use Phoenix.Router
  import Plug.Conn
  alias Orders.Repo

  scope "/api", Orders do
    pipe_through :api
    get "/orders/:id", OrderController, :show
  end

  @doc "Finds one order."
  def find(id) when is_integer(id) do
    Repo.get(Order, id) |> HTTPoison.get!("http://customers/api/v1/#{id}")
  end

  defp timeout, do: System.get_env("TIMEOUT")
end
