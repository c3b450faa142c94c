// Package api serves orders.
package api

import (
	"net/http"
	"os"

	"github.com/gin-gonic/gin"
)

// Order is one order line.
type Order struct {
	ID    int    `json:"id"`
	Label string `json:"label"`
}

type Store interface {
	Get(id int) (*Order, error)
}

// Register adds the routes.
func Register(r *gin.Engine) {
	r.GET("/orders/:id", getOrder)
	http.HandleFunc("/health", func(w http.ResponseWriter, _ *http.Request) { w.WriteHeader(200) })
}

func (o *Order) Name() string { return os.Getenv("ORDER_PREFIX") + o.Label }

func getOrder(c *gin.Context) {
	resp, _ := http.Get("http://customers/api/v1/" + c.Param("id"))
	defer resp.Body.Close()
}
