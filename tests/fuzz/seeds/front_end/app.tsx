import React, { useState, useEffect } from "react";
import axios from "axios";

interface Props {
  id: string;
}

/** One order, fetched on mount. */
export function OrderView({ id }: Props) {
  const [order, setOrder] = useState<string | null>(null);
  useEffect(() => {
    axios.get(`/api/orders/${id}`).then((r) => setOrder(r.data));
  }, [id]);
  return <div className="order">{order ?? <Spinner />}</div>;
}

export default OrderView;
