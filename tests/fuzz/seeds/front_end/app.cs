using System;
using Microsoft.AspNetCore.Mvc;

namespace Orders.Api
{
    /// <summary>Serves orders.</summary>
    [ApiController]
    [Route("api/[controller]")]
    public class OrdersController : ControllerBase
    {
        private readonly HttpClient _http;

        public OrdersController(HttpClient http) { _http = http; }

        [HttpGet("{id}")]
        public async Task<IActionResult> Get(int id)
        {
            var url = Environment.GetEnvironmentVariable("CUSTOMERS_URL");
            var customer = await _http.GetAsync($"{url}/api/v1/customers/{id}");
            return Ok(customer);
        }
    }

    public record Order(int Id, string Label);
}
