const express = require("express");
const router = express.Router();

// Lists the orders of a customer.
router.get("/customers/:id/orders", async function (req, res) {
  const data = await fetch("http://orders/api/v1/orders?customer=" + req.params.id);
  emitter.emit("orders.listed", { id: req.params.id });
  res.send(await data.json());
});

module.exports = { router, timeout: process.env.TIMEOUT || 30 };
