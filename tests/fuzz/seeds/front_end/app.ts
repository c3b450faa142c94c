import express from "express";
import { Kafka } from "kafkajs";
import type { Order } from "./models/order";

/** Serves orders. */
export class OrderController {
  constructor(private readonly repo: Repository<Order>) {}

  async find(id: string): Promise<Order | undefined> {
    const res = await fetch(`/api/v1/customers/${id}`);
    return (await res.json()) as Order;
  }
}

const app = express();
app.get("/orders/:id", async (req, res) => {
  res.json(await new OrderController(repo).find(req.params.id));
});

export const port = process.env.PORT ?? "8080";
producer.send({ topic: "orders.created", messages: [] });
