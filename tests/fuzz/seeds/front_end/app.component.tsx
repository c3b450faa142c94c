import { Component } from "@angular/core";

@Component({ selector: "app-badge", template: "<span>{{ label }}</span>" })
export class BadgeComponent {
  label = "new";
  render() {
    return <span className="badge">{this.label}</span>;
  }
}
