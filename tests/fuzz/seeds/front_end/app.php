<?php
namespace App\Http\Controllers;

use Illuminate\Http\Request;
use App\Models\Order;

/** Serves orders. */
class OrderController extends Controller implements HasRoutes
{
    use Loggable;

    public function show(Request $request, int $id): array
    {
        $url = getenv('CUSTOMERS_URL');
        $customer = Http::get("$url/api/v1/customers/{$id}");
        return ['order' => Order::find($id), 'customer' => $customer];
    }
}

Route::get('/orders/{id}', [OrderController::class, 'show']);
