import Foundation
import Vapor

/// One order line.
struct Order: Codable {
    let id: Int
    var label: String
}

protocol Store {
    func get(_ id: Int) -> Order?
}

final class OrderController: RouteCollection {
    func boot(routes: RoutesBuilder) throws {
        routes.get("orders", ":id", use: show)
    }

    func show(req: Request) async throws -> Order {
        let url = URL(string: "http://customers/api/v1/orders")!
        _ = try await URLSession.shared.data(from: url)
        return Order(id: 1, label: ProcessInfo.processInfo.environment["LABEL"] ?? "")
    }
}
