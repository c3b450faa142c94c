import { Component, Input, OnInit } from "@angular/core";
import { HttpClient } from "@angular/common/http";

@Component({
  selector: "app-order",
  templateUrl: "./order.component.html",
})
export class OrderComponent implements OnInit {
  @Input() id = "";

  constructor(private http: HttpClient) {}

  ngOnInit(): void {
    this.http.get<Order>(`/api/orders/${this.id}`).subscribe((o) => (this.order = o));
  }
}
