//! Orders service.
use std::env;
use actix_web::{get, web, HttpResponse};

/// One order line.
#[derive(Debug, Clone)]
pub struct Order {
    pub id: u64,
    label: String,
}

pub trait Store {
    fn get(&self, id: u64) -> Option<Order>;
}

impl Store for Vec<Order> {
    fn get(&self, id: u64) -> Option<Order> {
        self.iter().find(|o| o.id == id).cloned()
    }
}

#[get("/orders/{id}")]
async fn order(path: web::Path<u64>) -> HttpResponse {
    let url = env::var("CUSTOMERS_URL").unwrap_or_default();
    let _ = reqwest::get(format!("{}/api/v1/{}", url, path)).await;
    HttpResponse::Ok().finish()
}
