import 'dart:io';
import 'package:http/http.dart' as http;
import 'models/order.dart';

/// One order line.
class Order extends Model with Serializable {
  final int id;
  Order(this.id);

  Future<String> customer() async {
    final res = await http.get(Uri.parse('http://customers/api/v1/$id'));
    return res.body;
  }
}

enum State { pending, done }

void main() {
  final port = Platform.environment['PORT'] ?? '8080';
  print('listening on $port');
}
