/*
 * Checks how event names are read from calls and decorators that emit or handle events. Two
 * helpers run the emitter scan and the handler scan, check the nodes and return their qnames, and
 * the table test sends every text through both. Where a marker is found but no usable quoted name
 * follows, the node is named after the marker instead. The name reader is also tested alone, since
 * its empty result is what leads to that fallback. The last test repeats markers in long texts to
 * bound the time.
 */
#include "parsers/code/extractors/eventbus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::eventbus {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;

Names emitters(std::string_view text) {
  const NodesOut out = extract_event_emitter_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::EVENT_EMITTER);
  return testing::qnames(out);
}

Names handlers(std::string_view text) {
  const NodesOut out = extract_event_handler_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::EVENT_HANDLER);
  return testing::qnames(out);
}

// One text with the result of both scans. An empty list is a check too: "bus.emit('user.created',
// payload)" must give no handler.
struct Case {
  std::string text;
  Names emitters;
  Names handlers;
};

TEST(EventBusTest, EmittersAndHandlers) {
  // One character over the longest name accepted. The 128-character name in
  // QuotedNameAfterTheMarker is read, while this one falls back to "emit".
  const std::string n129(129, 'n');
  // The fallback rows cover an argument that is no string, an empty name, a quote that never
  // closes, a backtick and a name that is too long. Results follow the order of the markers, so
  // "subscribe" comes before "ready" although addListener stands first in the text.
  const Case cases[] = {
      {"bus.emit('user.created', payload)", {"event_emit:user.created"}, {}},
      {"bus.on('user.created', onCreated)", {}, {"event_handle:user.created"}},
      {"this.events.emit(UserEvents.Created, payload)", {"event_emit:emit"}, {}},
      // Only the first occurrence of a marker is read.
      {"emitter.emit(\"a\")\nemitter.emit(\"b\")", {"event_emit:a"}, {}},
      {"emitter.emit(\n  \"a\", data)", {"event_emit:a"}, {}},
      {"emitter.emit( 'a' )", {"event_emit:a"}, {}},
      {"@OnEvent('order.placed')\n@EventPattern(\"user_created\")",
       {},
       {"event_handle:user_created", "event_handle:order.placed"}},
      {"@OnEvent(OrderEvents.PLACED)", {}, {"event_handle:@OnEvent"}},
      {"window.addEventListener(\"resize\", onResize)", {}, {"event_handle:resize"}},
      {"$(el).on(\"click\", go)", {}, {"event_handle:click"}},
      {"await EventBridge.putEvents(\"quoted\")\neventBridge.putEvents(x)",
       {"event_emit:EventBridge.putEvents", "event_emit:eventBridge.putEvents"},
       {}},
      {"nc.publish(\"updates\", data)", {"event_emit:updates"}, {}},
      // One name through two markers is one node.
      {"a.emit('x')\nb.dispatch('x')", {"event_emit:x"}, {}},
      // Table order, not text order.
      {"el.dispatchEvent(new Event('e'))\nx.trigger('t')\npublish('p')\ns.emit('e')\nsubject$Subject.next('n')",
       {"event_emit:e", "event_emit:n", "event_emit:p", "event_emit:t", "event_emit:dispatchEvent"},
       {}},
      {"a.emit('" + n129 + "')", {"event_emit:emit"}, {}},
      {"a.emit('')", {"event_emit:emit"}, {}},
      {"a.emit('x", {"event_emit:emit"}, {}},
      {"a.emit(`x`)", {"event_emit:emit"}, {}},
      {"def handle_event(self, event):\n    pass\n", {}, {"event_handle:handle_event"}},
      {"e.addListener('ready', f)\nobs.subscribe(x => x)\n", {}, {"event_handle:subscribe", "event_handle:ready"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emitters(c.text), c.emitters) << c.text;
    EXPECT_EQ(handlers(c.text), c.handlers) << c.text;
  }
}

TEST(EventBusTest, NodesAreWeakAndNamedByTheirEvent) {
  // The braced list holds both results for the whole loop, so the reference stays valid in each
  // pass.
  for (const NodesOut& out : {extract_event_emitter_nodes("bus.emit('user.created')", kFile, kRepo),
                              extract_event_handler_nodes("bus.on('user.created')", kFile, kRepo)}) {
    // This must stop the test on failure, because the lines below index the first node.
    ASSERT_EQ(out.nodes.size(), 1u);
    EXPECT_EQ(out.nodes[0].confidence, Confidence::Weak);
    EXPECT_TRUE(out.nodes[0].cells.empty());
    ASSERT_NE(out.nav.name(out.nodes[0].id), nullptr);
    // The prefix belongs to the qname alone: "event_emit:user.created" and
    // "event_handle:user.created" both have the name "user.created".
    EXPECT_EQ(*out.nav.name(out.nodes[0].id), "user.created");
  }
}

TEST(EventBusTest, QuotedNameAfterTheMarker) {
  // Declared before the table because the expected name is a view into this string and must not
  // outlive it.
  const std::string n128(128, 'n');
  // The reader skips white space after the first marker and then needs a quote, so ".on((" gives
  // nothing. The name ends at the next quote of the same kind, even after a backslash: the text
  // .on("a\"b") gives a followed by the backslash.
  const struct {
    std::string text;
    std::optional<std::string_view> name;
  } cases[] = {
      {".on(\"a\")", "a"},
      {".on(\xC2\xA0\n'a')", "a"},  // U+00A0 and a line feed are white space
      {".on((\"a\"))", std::nullopt},
      {".on(\"a\\\"b\")", "a\\"},
      {".on('" + n128 + "')", n128},
      {".on(x)\n.on('a')", std::nullopt},
      {".on(", std::nullopt},
      {"on('a')", std::nullopt},
      // A name is one string literal of its line.
      {".on(\"a\nb\")", std::nullopt},
      {"m = {\".on(\", true}, {\"x\", y}", std::nullopt},  // the quote after the marker ends its string
      {"el.setAttribute(\"onload\", \"w.on('a')\")", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_event_name(c.text, ".on("), c.name) << c.text;
}

// A table of markers, as a scanner's own source holds them: each row falls back to its marker's name.
TEST(EventBusTest, MarkersWrittenInsideStringsNameNoEvent) {
  // Read carelessly, the quote after ".dispatch(" would open a name running up to the quote before
  // "publish(", and the event would be called ", true}, {". The expected rows show the marker
  // names instead.
  const std::string_view table = "{\".emit(\", true},\n    {\".dispatch(\", true}, {\"publish(\", true},\n";
  EXPECT_EQ(emitters(table), (Names{"event_emit:emit", "event_emit:dispatch", "event_emit:publish"}));
  EXPECT_EQ(handlers("{\".on(\", true},\n    {\".subscribe(\", true},\n"),
            (Names{"event_handle:on", "event_handle:subscribe"}));
}

TEST(EventBusTest, HostileTextsFinish) {
  const std::vector<std::string> texts = testing::hostile_texts({".emit('", ".on(\"", "publish( ", "@OnEvent(\n"});
  const Names found = testing::found_in_each(texts, extract_event_emitter_nodes, node_kind::EVENT_EMITTER,
                                             extract_event_handler_nodes, node_kind::EVENT_HANDLER);
  // A change to the marker list above must change this count as well: 6 + 4 = 10.
  EXPECT_EQ(texts.size(), 10u);  // six of unclosed brackets and quotes, one per marker
  // A repeated marker names one event, once.
  EXPECT_EQ(found, (Names{"event_emit:.emit(", "event_handle:.on(", "event_emit:publish", "event_handle:@OnEvent"}));
}

}  // namespace
}  // namespace quarn_code_extractors::eventbus
