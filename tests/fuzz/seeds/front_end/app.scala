package orders

import akka.http.scaladsl.server.Directives._
import scala.concurrent.Future

/** One order line. */
case class Order(id: Long, label: String)

trait Store {
  def get(id: Long): Future[Option[Order]]
}

object OrderRoutes extends Directives {
  val timeout: String = sys.env.getOrElse("TIMEOUT", "30")

  val route =
    path("orders" / LongNumber) { id =>
      get {
        complete(store.get(id))
      }
    }
}
