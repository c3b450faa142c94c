#include "parsers/code/extractors/websocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::websocket {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;
using Opt = std::optional<std::string_view>;
namespace node_kind = quarn_code_domain::node_kind;

Lines handlers(std::string_view text) {
  const NodesOut out = extract_ws_handler_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::WS_HANDLER);
  return testing::qnames(out);
}

Lines clients(std::string_view text) {
  const NodesOut out = extract_ws_client_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::WS_CLIENT);
  return testing::qnames(out);
}

TEST(WebSocketTest, QuotedArgument) {
  const std::string name256(256, 'n');
  const std::pair<std::string, Opt> cases[] = {
      {"(\"/live\")", std::nullopt},  // the argument must follow the marker right away
      {" \n\t\"/live\"", "/live"},
      {"'room:*'", "room:*"},
      {"`/live`", std::nullopt},
      {"url", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"" + name256 + "\"", name256},
      {"\"" + name256 + "x\"", std::nullopt},
      {"'a\\'b'", "a\\"},  // a backslash does not protect the quote
      {"\"/open", std::nullopt},
      {"\"ws://srv:9000/live/feed?x=1\"", "/live/feed?x=1"},
      {"\"wss://srv/\"", "/"},
      {"'wss://srv:9000'", "wss://srv:9000"},
      {"\"WS://srv/a\"", "WS://srv/a"},
      {"\"http://srv/a\"", "http://srv/a"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(extract_string_arg(text, 0), expected) << text;
}

TEST(WebSocketTest, ClientsByMarker) {
  const std::pair<std::string, Lines> cases[] = {
      {"const s = new WebSocket(url)", {"ws_client:ws"}},
      {"new WebSocket(\"ws://srv:9000/live/feed?x=1\")", {"ws_client:/live/feed?x=1"}},
      {"new WebSocket(\"/live\"); io(\"/live\")", {"ws_client:/live"}},
      {"useWebSocket('/a'); io.connect('/b'); ws.connect(); new WebSocketSubject('/c'); connectWebSocket('/d')",
       {"ws_client:/a", "ws_client:/b", "ws_client:ws", "ws_client:/c", "ws_client:/d"}},
      // "io(" ending a longer name is no socket.io call; the first one that stands alone counts.
      {"const r = ratio(a, b)", {}},
      {"ratio('x'); $io('y'); this.io('/chat')", {"ws_client:/chat"}},
      {"io('/chat')", {"ws_client:/chat"}},
      // A method of another object is none of the client's.
      {"v = spriv->io(dev, 1); LibXML::XML::Parser.io(data); Net::io('/a'); athis.io('/b')", {}},
      // The quote after an import of the client library closes its path: no connection name follows.
      {"import { io } from 'socket.io-client';\nconst s = io('/live');", {"ws_client:/live", "ws_client:ws"}},
      {"import 'socket.io-client'\nfoo('bar')", {"ws_client:ws"}},
      // A marker written inside a string is followed by the quote that ends that string.
      {"m = {\"new WebSocket(\", \"ws\"}, {\"io(\", \"ws\"}", {"ws_client:ws"}},
      {"new WebSocket(\"/a\nb\")", {"ws_client:ws"}},
      {"no markers here", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(clients(text), expected) << text;
}

TEST(WebSocketTest, HandlersByMarker) {
  const std::pair<std::string, Lines> cases[] = {
      {"@WebSocketGateway(8080)", {"ws:default"}},
      {"@WebSocketGateway \"chat\"", {"ws:chat"}},
      {"ws.on(\"connection\", onConnect)\nnew WebSocketServer({ port: 8080 })", {"ws:ws"}},
      {"ws.on('connection' , h)", {"ws:ws"}},
      {"channel \"room:*\", RoomChannel", {"ws:ws"}},  // the marker ends with the quote
      {"socket \"/socket\", UserSocket\nuse Phoenix.Channel", {"ws:ws", "ws:default"}},
      {"defmodule S do\n  \tchannel 'room:*', RoomChannel", {"ws:ws"}},
      // A channel or a socket is declared by a line of its own; the words of a message declare none.
      {"printk(\"Ignoring data socket \" x);\nMSG(\"create io subchannel \" y)", {}},
      {"class Chat < ActionCable::Channel::Base", {"ws:default"}},
      {"var up = websocket.Upgrader{}\nimport \"github.com/gorilla/websocket\"", {"ws:ws"}},
      {"server.ws.handleUpgrade(req)", {"ws:ws"}},
      {"{\"WebSocketServer\", \"ws\"},\n{\"@WebSocketGateway\", \"default\"}", {"ws:default", "ws:ws"}},
      {"pr_debug(\"%s: restarting channel \"\n         \"because PHY state changed\\n\", name);", {}},
      {"ws.on(\"connection\" \"a\")", {"ws:a"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(handlers(text), expected) << text;
}

TEST(WebSocketTest, HandlerAndClientOfOneNameAreTwoNodes) {
  const std::string text = "new WebSocketServer(); new WebSocket(url)";
  EXPECT_EQ(handlers(text), Lines{"ws:ws"});
  EXPECT_EQ(clients(text), Lines{"ws_client:ws"});
  EXPECT_NE(extract_ws_handler_nodes(text, kFile, kRepo).nodes[0].id,
            extract_ws_client_nodes(text, kFile, kRepo).nodes[0].id);
}

TEST(WebSocketTest, HostileTextsFinish) {
  const std::vector<std::string> texts = testing::hostile_texts({"io(", "aio(", "p->io(", "new WebSocket(\"", "channel \"", " \t channel \"", " \n"});
  testing::expect_finishes_in_time([&] {
    for (const std::string& text : texts) {
      // A repeated marker names one socket at most, once.
      EXPECT_LE(handlers(text).size(), 1u) << text.substr(0, 40);
      EXPECT_LE(clients(text).size(), 1u) << text.substr(0, 40);
    }
  });
}

}  // namespace
}  // namespace quarn_code_extractors::websocket
