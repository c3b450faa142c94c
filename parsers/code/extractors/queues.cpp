/*
 * Searches a text for fixed marker strings and turns each accepted hit into a queue node. Two
 * tables, one for consumers and one for producers, tie a marker to a framework and, for some rows,
 * to texts the file must also hold. Both public extractors hand their table and its prebuilt
 * marker set to scan_markers, which takes the first place of each marker, checks the row's
 * condition, reads a quoted topic behind it and drops repeats. extract_topic_near uses the same
 * topic reader for one marker given by the caller, without conditions or a fallback topic.
 */
#include "parsers/code/extractors/queues.h"

#include <set>
#include <span>
#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::queues {

namespace {

namespace node_kind = quarn_code_domain::node_kind;

struct Framework {
  std::string_view name;   // as keys spell it
  std::string_view topic;  // the topic of a marker without a quoted one
};

constexpr Framework kCelery{"Celery", "celery"};
constexpr Framework kDramatiq{"Dramatiq", "dramatiq"};
constexpr Framework kBullMQ{"BullMQ", "bullmq"};
constexpr Framework kSidekiq{"Sidekiq", "sidekiq"};
constexpr Framework kOban{"Oban", "oban"};
constexpr Framework kNats{"Nats", "nats"};
constexpr Framework kRabbitMQ{"RabbitMQ", "rabbitmq"};
constexpr Framework kKafka{"Kafka", "kafka"};
constexpr Framework kRedisList{"RedisList", "redislist"};

// Texts of which a file must hold at least one for a marker to count there (none: no condition).
constexpr std::string_view kBull[] = {"bullmq", "@nestjs/bullmq"};
constexpr std::string_view kNatsLibs[] = {"nats", "NATS"};
constexpr std::string_view kAmqp[] = {"amqp", "amqplib", "rabbitmq"};
// The three Kafka lists share "kafka", so a text holding it meets the condition of each. They
// differ only for a file that names just "confluent" or just "segmentio".
constexpr std::string_view kKafkaLibs[] = {"kafka", "kafkajs", "confluent"};
constexpr std::string_view kKafkaGo[] = {"kafka", "segmentio"};
constexpr std::string_view kKafkaConfluent[] = {"kafka", "confluent"};
constexpr std::string_view kRedis[] = {"redis", "Redis", "ioredis"};
constexpr std::string_view kRedisDotNet[] = {"StackExchange.Redis"};
constexpr std::string_view kCeleryLibs[] = {"celery", "@celery", "@shared_task"};
constexpr std::string_view kDramatiqLib[] = {"dramatiq"};

// required_any is a view, so the array behind it must outlive the table; the constexpr arrays
// above do.
struct Marker {
  std::string_view marker;
  Framework framework;
  std::span<const std::string_view> required_any = {};
};

// Markers match as plain substrings. The leading dot keeps ".lpop(" from matching inside
// ".blpop(", and the closing '(' keeps "ListLeftPop(" from matching "ListLeftPopAsync(", which is
// why each has its own row.
constexpr Marker kConsumers[] = {
    {"@celery.task", kCelery},
    {"@shared_task", kCelery},
    {"@dramatiq.actor", kDramatiq},
    {"new Worker(", kBullMQ, kBull},
    {"BullModule", kBullMQ},
    {"include Sidekiq::Worker", kSidekiq},
    {"include Sidekiq::Job", kSidekiq},
    {"use Oban.Worker", kOban},
    {"use Oban.Pro.Worker", kOban},
    {"nc.subscribe", kNats, kNatsLibs},
    {"nc.Subscribe", kNats, kNatsLibs},
    {"nc.QueueSubscribe", kNats, kNatsLibs},
    {"channel.consume", kRabbitMQ, kAmqp},
    {"KafkaConsumer", kKafka},
    {"consumer.subscribe", kKafka, kKafkaLibs},
    {"reader.ReadMessage", kKafka, kKafkaGo},
    {"consumer.ReadMessage", kKafka, kKafkaConfluent},
    {".blpop(", kRedisList, kRedis},
    {".brpop(", kRedisList, kRedis},
    {".lpop(", kRedisList, kRedis},
    {".rpop(", kRedisList, kRedis},
    {"ListLeftPop(", kRedisList, kRedisDotNet},
    {"ListLeftPopAsync(", kRedisList, kRedisDotNet},
    {"ListRightPop(", kRedisList, kRedisDotNet},
    {"ListRightPopAsync(", kRedisList, kRedisDotNet},
};

// One call can hit two rows: producer.send("orders") contains both "producer.send" and ".send(",
// so a file that holds "kafka" and "dramatiq" can yield the topic for both frameworks.
constexpr Marker kProducers[] = {
    {".delay(", kCelery, kCeleryLibs},
    {".apply_async(", kCelery},
    {".send(", kDramatiq, kDramatiqLib},
    {"queue.add(", kBullMQ, kBull},
    {"new Queue(", kBullMQ, kBull},
    {"perform_async", kSidekiq},
    {"perform_in", kSidekiq},
    {"Oban.insert", kOban},
    {"nc.publish", kNats, kNatsLibs},
    {"nc.Publish", kNats, kNatsLibs},
    {"channel.publish", kRabbitMQ, kAmqp},
    {"channel.basic_publish", kRabbitMQ},
    {"producer.send", kKafka, kKafkaLibs},
    {"producer.produce", kKafka, kKafkaConfluent},
    {"producer.Produce", kKafka, kKafkaConfluent},
    {"writer.WriteMessages", kKafka, kKafkaGo},
    {".lpush(", kRedisList, kRedis},
    {".rpush(", kRedisList, kRedis},
    {"ListLeftPush(", kRedisList, kRedisDotNet},
    {"ListLeftPushAsync(", kRedisList, kRedisDotNet},
    {"ListRightPush(", kRedisList, kRedisDotNet},
    {"ListRightPushAsync(", kRedisList, kRedisDotNet},
};

// A longer quoted text is no topic, and scan_markers then uses the framework's own topic.
constexpr std::size_t kMaxTopicBytes = 128;

// The topic quoted from `from` on (just after a marker), past at most one '('.
std::optional<std::string_view> topic_from(scan::LineLiterals& literals, std::size_t from) {
  // `from` must not lie beyond the end of the text, or substr throws; the end of a found marker
  // meets this.
  const std::string_view text = literals.text();
  std::string_view rest = quarn_core::trim_ws_start(text.substr(from));
  if (rest.starts_with('(')) rest.remove_prefix(1);
  // `rest` is always a suffix of the text, so the difference of the sizes is its offset. For
  // nc.subscribe("orders"), 22 bytes, `from` is 12 and `rest` has 9 bytes after the '(', which
  // gives 13, the place of the opening quote.
  return scan::quoted_name(literals, text.size() - rest.size(), kMaxTopicBytes);
}

// One node per topic and framework, in table order.
NodesOut scan_markers(std::string_view text, std::span<const Marker> markers, const scan::MarkerSet& marker_set,
                      NodeKindId kind, std::string_view prefix, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  std::set<std::string, std::less<>> keys;
  // found[i] belongs to markers[i], so marker_set must be built from the same table in the same
  // order.
  const std::vector<std::size_t> found = marker_set.first_occurrences(text);
  scan::LineLiterals literals(text);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& row = markers[i];
    if (found[i] == scan::npos) continue;
    // The condition looks at the whole text, not at the surroundings of the marker.
    if (!row.required_any.empty() && !quarn_core::contains_one_of(text, row.required_any)) continue;
    // Only the first occurrence counts: .delay(user_id) followed by .delay("mail") gives "celery",
    // not "mail".
    const std::string_view topic = topic_from(literals, found[i] + row.marker.size()).value_or(row.framework.topic);
    std::string key(topic);
    key += ':';
    key += row.framework.name;
    // The key, such as "emails:BullMQ", joins topic and framework, so `new Worker('emails')` and a
    // later BullMQ row with that topic give one node, while another framework keeps its own entry.
    // Moving the key is harmless to `topic`, which does not point into it.
    if (!keys.insert(std::move(key)).second) continue;
    out.add({.kind = kind, .name = std::string(topic), .qname = std::string(prefix) + std::string(topic)});
  }
  return std::move(out).take_nodes();
}

}  // namespace

std::optional<std::string_view> extract_topic_near(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == scan::npos) return std::nullopt;
  scan::LineLiterals literals(text);
  return topic_from(literals, at + marker.size());
}

NodesOut extract_queue_consumer_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  // Built on the first call and reused by later ones; initialisation of a local static is
  // thread-safe.
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kConsumers, &Marker::marker);
  return scan_markers(text, kConsumers, kMarkerSet, node_kind::QUEUE_CONSUMER, "queue_consumer:", file_id, repo);
}

NodesOut extract_queue_producer_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kProducers, &Marker::marker);
  return scan_markers(text, kProducers, kMarkerSet, node_kind::QUEUE_PRODUCER, "queue_producer:", file_id, repo);
}

}  // namespace quarn_code_extractors::queues
