require "sinatra"
require_relative "models/order"

# Serves orders.
module Orders
  class Api < Sinatra::Base
    get "/orders/:id" do
      order = Order.find(params[:id])
      Net::HTTP.get(URI("http://customers/api/v1/#{order.customer_id}"))
      json order
    end

    def self.timeout
      ENV.fetch("TIMEOUT", 30)
    end
  end
end
