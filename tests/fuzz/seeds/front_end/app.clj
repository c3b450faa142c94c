(ns orders.api
  "Serves orders."
  (:require [compojure.core :refer [defroutes GET POST]]
            [clj-http.client :as http]))

(defrecord Order [id label])

(defn find-order
  "Finds one order."
  [id]
  (http/get (str "http://customers/api/v1/" id)))

(defroutes app
  (GET "/orders/:id" [id] (find-order id))
  (POST "/orders" req {:status 201}))

(def timeout (System/getenv "TIMEOUT"))
