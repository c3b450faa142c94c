"""Orders service."""
import os
from flask import Flask, request
import requests

app = Flask(__name__)
DB_URL = os.getenv("DATABASE_URL", "sqlite://")


class Order:
    """An order line."""

    def total(self, items: list[int]) -> int:
        return sum(items)


@app.route("/orders/<int:order_id>", methods=["GET", "POST"])
def get_order(order_id):
    # Fetches the customer before answering.
    customer = requests.get(f"http://customers/api/v1/{order_id}")
    publish("orders.created", {"id": order_id})
    return {"id": order_id, "customer": customer.json()}
