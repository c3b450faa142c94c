package com.example.orders;

import java.util.List;
import org.springframework.web.bind.annotation.*;

/** Serves orders. */
@RestController
@RequestMapping("/orders")
public class OrderController extends BaseController implements Api {
    private final OrderRepository repo;

    public OrderController(OrderRepository repo) { this.repo = repo; }

    @GetMapping("/{id}")
    public Order get(@PathVariable long id) {
        String url = System.getenv("CUSTOMERS_URL");
        restTemplate.getForObject(url + "/api/v1/customers/" + id, Customer.class);
        return repo.findById(id).orElseThrow();
    }

    @KafkaListener(topics = "orders.created")
    void onCreated(String message) {}
}
