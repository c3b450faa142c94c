#include "parsers/code/extractors/queues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::queues {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;

Names consumers(std::string_view text) {
  const NodesOut out = extract_queue_consumer_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::QUEUE_CONSUMER);
  return testing::qnames(out);
}

Names producers(std::string_view text) {
  const NodesOut out = extract_queue_producer_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::QUEUE_PRODUCER);
  return testing::qnames(out);
}

struct Case {
  std::string text;
  Names consumers;
  Names producers;
};

TEST(QueuesTest, ConsumersAndProducersPerFramework) {
  const Case cases[] = {
      // The decorator's '(' is followed by a keyword and .delay( by an identifier: both fall back.
      {"import celery\n@celery.task(name=\"send_email\")\ndef send_email(x): ...\nsend_email.delay(42)\n",
       {"queue_consumer:celery"},
       {"queue_producer:celery"}},
      {"@shared_task\ndef f(): ...\nf.apply_async(args=[1])\n", {"queue_consumer:celery"}, {"queue_producer:celery"}},
      // Only the first occurrence is read: the import line's marker is followed by a line break and a name.
      {"from kafka import KafkaConsumer\nconsumer = KafkaConsumer(\"orders\", group_id=\"g\")\n",
       {"queue_consumer:kafka"},
       {}},
      {"const { Kafka } = require(\"kafkajs\")\nawait producer.send({ topic: \"orders\" })\n",
       {},
       {"queue_producer:kafka"}},
      {"from confluent_kafka import Producer\nproducer.send(\"orders\", msg)\n", {}, {"queue_producer:orders"}},
      // Rows in table order: queue.add( comes before new Queue(.
      {"import { Worker, Queue } from \"bullmq\"\nnew Worker(\"emails\", handler)\nconst q = new Queue('emails')\n"
       "queue.add('send', data)\n",
       {"queue_consumer:emails"},
       {"queue_producer:send", "queue_producer:emails"}},
      {"new Worker(\"emails\", handler)\nconst q = new Queue('emails')\n", {}, {}},
      {"import redis\nclient.lpush(\"jobs\", payload)\nclient.brpop(\"jobs\", 0)\n",
       {"queue_consumer:jobs"},
       {"queue_producer:jobs"}},
      {"const amqp = require(\"amqplib\")\nchannel.consume(queue, onMessage)\n", {"queue_consumer:rabbitmq"}, {}},
      {"nc.subscribe(\"updates\")\nnc.publish(\"updates\")\n", {}, {}},
      {"// NATS\nnc.Subscribe(\"updates\")\nnc.Publish(\"updates\")\n",
       {"queue_consumer:updates"},
       {"queue_producer:updates"}},
      {"include Sidekiq::Worker\ninclude Sidekiq::Job\nHardJob.perform_async(1)\n",
       {"queue_consumer:sidekiq"},
       {"queue_producer:sidekiq"}},
      {"use Oban.Worker, queue: :events\nOban.insert(job)\n", {"queue_consumer:oban"}, {"queue_producer:oban"}},
      {"using StackExchange.Redis;\ndb.ListLeftPush(\"q\", v);\ndb.ListRightPopAsync(\"q\");\n",
       {"queue_consumer:q"},
       {"queue_producer:q"}},
      {"import dramatiq\n@dramatiq.actor\ndef f(): ...\nf.send(1)\n",
       {"queue_consumer:dramatiq"},
       {"queue_producer:dramatiq"}},
      // One topic through two frameworks: two entries of one identity.
      {"# nats\nnc.subscribe(\"orders\")\n# kafka\nconsumer.subscribe(\"orders\")\n",
       {"queue_consumer:orders", "queue_consumer:orders"},
       {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consumers(c.text), c.consumers) << c.text;
    EXPECT_EQ(producers(c.text), c.producers) << c.text;
  }
}

TEST(QueuesTest, NodesAreMediumAndNamedByTheirTopic) {
  const NodesOut out = extract_queue_producer_nodes("import redis\nr.rpush('jobs', x)\n", kFile, kRepo);
  ASSERT_EQ(out.nodes.size(), 1u);
  EXPECT_EQ(out.nodes[0].confidence, Confidence::Medium);
  EXPECT_TRUE(out.nodes[0].cells.empty());
  ASSERT_NE(out.nav.name(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.name(out.nodes[0].id), "jobs");
}

TEST(QueuesTest, TopicAfterTheFirstOccurrence) {
  const std::string t128(128, 't');
  const struct {
    std::string text;
    std::optional<std::string_view> topic;
  } cases[] = {
      {"nc.publish(\"orders\")", "orders"},
      {"nc.publish  ( \n 'a b' )", "a b"},
      {"nc.publish\xE3\x80\x80'wide'", "wide"},  // U+3000 is white space
      {"nc.publish \"t\"", "t"},
      {"nc.publish((\"t\"))", std::nullopt},
      {"nc.publish(`t`)", std::nullopt},
      {"nc.publish({ topic: \"t\" })", std::nullopt},
      {"nc.publish(\"t", std::nullopt},
      {"nc.publish(\"a\\\"b\")", "a\\"},  // a backslash does not protect the quote
      {"nc.publish(\"" + t128 + "\")", t128},
      {"nc.publish(\"" + t128 + "x\")", std::nullopt},
      {"nc.publish(\"\")", std::nullopt},
      {"nc.publish(x)\nnc.publish(\"t\")", std::nullopt},
      {"nc.publish(", std::nullopt},
      {"publish(\"t\")", std::nullopt},
      // A topic is one string literal of its line.
      {"nc.publish(\"a\nb\")", std::nullopt},
      {"m = {\"nc.publish\", \"x\"}", std::nullopt},  // the quote after the marker ends its string
      {"s = \"nc.publish('t')\"", "t"},
      {"s = `nc.publish('t` + x + `')`", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_topic_near(c.text, "nc.publish"), c.topic) << c.text;
}

// A table of markers, as a scanner's own source holds them: each marker ends a string, and what
// follows up to the next quote is code.
TEST(QueuesTest, MarkersWrittenInsideStringsNameNoTopic) {
  const std::string_view table = "{\"@celery.task\", kCelery},\n    {\"@shared_task\", kCelery},\n"
                                 "{\"nc.publish\", kNats}, {\"nats\", x},\n";
  EXPECT_EQ(consumers(table), Names{"queue_consumer:celery"});
  EXPECT_EQ(producers(table), Names{"queue_producer:nats"});
}

TEST(QueuesTest, HostileTextsFinish) {
  const std::vector<std::string> texts =
      testing::hostile_texts({"KafkaConsumer(\"", ".delay(' celery", "new Worker( bullmq"});
  const Names found = testing::found_in_each(texts, extract_queue_consumer_nodes, node_kind::QUEUE_CONSUMER,
                                             extract_queue_producer_nodes, node_kind::QUEUE_PRODUCER);
  EXPECT_EQ(texts.size(), 9u);  // six of unclosed brackets and quotes, one per marker
  // A repeated marker names one queue, once: the text after it up to where the name stops.
  EXPECT_EQ(found, (Names{"queue_consumer:KafkaConsumer(", "queue_producer: celery.delay(", "queue_consumer:bullmq"}));
}

}  // namespace
}  // namespace quarn_code_extractors::queues
