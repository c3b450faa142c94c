/*
 * Prints one order, labelled from the ORDER_LABEL environment variable, by passing a struct's
 * address from main to print_order.
 */
#include <stdio.h>
#include "orders/order.h"

/* One order line. */
struct order {
  int id;
  const char *label;
};

typedef enum { PENDING, DONE } state_t;

#define MAX_ORDERS 64

// Prints an order.
static void print_order(const struct order *o) {
  printf("%d %s\n", o->id, o->label);
}

int main(int argc, char **argv) {
  struct order o = {1, getenv("ORDER_LABEL")};
  print_order(&o);
  return 0;
}
