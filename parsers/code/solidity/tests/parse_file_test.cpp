/*
 * Runs small Solidity sources through the parser and compares the nodes, edges, calls and imports
 * it gives as lists of text lines. The lists are compared in order, so the tests also fix the
 * order of the walks: declarations as written, calls and emitted events from the last statement to
 * the first. Further cases cover the choice between interface and class for a base, the constants
 * that get no node, and very deep or malformed input.
 */
#include "parsers/code/solidity/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

// The module shares its last name with the contract Token of the first test, so a doubled name
// such as contracts::Token::Token is the contract inside the module.
FileParse parse(std::string_view source) {
  return parsed(quarn_parser_solidity::parse_file(source, "contracts/Token.sol", "contracts::Token", kRepo));
}

// Mixes declarations that get nodes with ones that do not: the free function helper, the event
// Global and the error Failed stand outside a contract and must leave no trace.
TEST(SolidityDeclarationTest, ContractsAndTheirMembers) {
  const FileParse p = parse(R"(pragma solidity ^0.8.0;
enum Side { Buy, Sell }
struct Order { uint amount; }
function helper() pure returns (uint) { return 1; }
event Global(uint a);
error Failed();
/// A token.
contract Token {
  event Transfer(address from, address to);
  enum State { On, Off }
  struct Balance { uint value; }
  modifier onlyOwner() { check(); _; }
  constructor() { init(); }
  receive() external payable { pay(); }
  fallback() external { fall(); }
  function transfer(address to) public { move(to); }
  function transfer(address to, uint amount) public { move(to); }
}
library SafeMath { function add(uint a, uint b) internal pure returns (uint) { return a + b; } }
interface IVault { event Deposit(uint amount); function deposit() external; }
)");
  // The two transfer overloads have one qualified name, so their METHOD line is expected twice.
  // Deposit and deposit differ in case alone and stay apart as event and method.
  EXPECT_EQ(node_lines(p),
            (Lines{"ENUM contracts::Token::Side", "STRUCT contracts::Token::Order", "CLASS contracts::Token::Token",
                   "EVENT_EMITTER contracts::Token::Token::Transfer", "ENUM contracts::Token::Token::State",
                   "STRUCT contracts::Token::Token::Balance", "METHOD contracts::Token::Token::transfer",
                   "METHOD contracts::Token::Token::transfer", "PACKAGE contracts::Token::SafeMath",
                   "METHOD contracts::Token::SafeMath::add", "INTERFACE contracts::Token::IVault",
                   "EVENT_EMITTER contracts::Token::IVault::Deposit", "METHOD contracts::Token::IVault::deposit"}));
  // One edge for each of the 13 nodes above, in the same order. The edges of the two overloads
  // have equal ends and are still both kept.
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES),
            (Lines{"DEFINES contracts::Token -> contracts::Token::Side",
                   "DEFINES contracts::Token -> contracts::Token::Order",
                   "DEFINES contracts::Token -> contracts::Token::Token",
                   "DEFINES contracts::Token::Token -> contracts::Token::Token::Transfer",
                   "DEFINES contracts::Token::Token -> contracts::Token::Token::State",
                   "DEFINES contracts::Token::Token -> contracts::Token::Token::Balance",
                   "DEFINES contracts::Token::Token -> contracts::Token::Token::transfer",
                   "DEFINES contracts::Token::Token -> contracts::Token::Token::transfer",
                   "DEFINES contracts::Token -> contracts::Token::SafeMath",
                   "DEFINES contracts::Token::SafeMath -> contracts::Token::SafeMath::add",
                   "DEFINES contracts::Token -> contracts::Token::IVault",
                   "DEFINES contracts::Token::IVault -> contracts::Token::IVault::Deposit",
                   "DEFINES contracts::Token::IVault -> contracts::Token::IVault::deposit"}));
  // Modifiers, constructors, receive and fallback functions give no call sites; both overloads
  // call from the one identity.
  EXPECT_EQ(call_lines(p), (Lines{"contracts::Token::Token::transfer Self(move)",
                                  "contracts::Token::Token::transfer Self(move)"}));
  const NodeId token = id_of(node_kind::CLASS, "contracts::Token::Token");
  ASSERT_NE(p.nav.children(token), nullptr);
  // Transfer, State, Balance and the two transfer overloads make five; the modifier, constructor,
  // receive and fallback add none.
  EXPECT_EQ(p.nav.children(token)->size(), 5u);
  EXPECT_EQ(*cell_text(*find_node(p, node_kind::CLASS, "contracts::Token::Token"), cell_type::DOC), "A token.");
  EXPECT_TRUE(p.unresolved.empty() && p.properties.empty());
}

// The literals of fee, open and name drop those variables, while documentedFee has the same value
// as fee and is kept for its comment. Of the rest, owner has no value, x is set by a call, and the
// parentheses in (5) keep y from counting as a literal.
TEST(SolidityDeclarationTest, StateVariablesThatAreUndocumentedConstantsGiveNoNode) {
  const FileParse p = parse(R"(contract C {
  uint256 public fee = 5;
  bool open = true;
  string name = "x";
  /// The fee in basis points.
  uint256 public documentedFee = 5;
  address owner;
  uint x = compute();
  uint y = (5);
}
)");
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS contracts::Token::C", "STATE_VAR contracts::Token::C::documentedFee",
                   "STATE_VAR contracts::Token::C::owner", "STATE_VAR contracts::Token::C::x",
                   "STATE_VAR contracts::Token::C::y"}));
  const quarn_core::Node* fee = find_node(p, node_kind::STATE_VAR, "contracts::Token::C::documentedFee");
  EXPECT_EQ(*cell_text(*fee, cell_type::DOC), "The fee in basis points.");
  EXPECT_EQ(find_node(p, node_kind::STATE_VAR, "contracts::Token::C::owner")->cells.size(), 2u);
}

TEST(SolidityHeritageTest, BasesAreInterfacesOrClassesByName) {
  const FileParse p = parse(R"(interface Token {}
contract C is Token, Ownable, IVault, ERC20("a", "b"), Ix, I, Lib.Base {}
)");
  // Only Token is declared here: the other targets are identities no node of the file has.
  Lines expected;
  // Here expected collects the edges the parse gave, and line below builds the wanted ones.
  // DEFINES edges are left out because Token and C each have one from the module.
  for (const auto& e : p.edges) {
    if (e.category == edge_category::DEFINES) continue;
    EXPECT_EQ(e.confidence, Confidence::Weak);
    expected.push_back(std::to_string(e.category) + " " + std::to_string(e.to.value));
  }
  // Targets are compared by id, computed from kind and name, so a wrong kind fails even when the
  // name is right.
  auto line = [](std::uint32_t category, quarn_core::NodeKindId kind, std::string_view base) {
    return std::to_string(category) + " " + std::to_string(id_of(kind, "contracts::Token::" + std::string(base)).value);
  };
  EXPECT_EQ(expected, (Lines{line(edge_category::IMPLEMENTS, node_kind::INTERFACE, "Token"),
                             line(edge_category::INHERITS_FROM, node_kind::CLASS, "Ownable"),
                             line(edge_category::IMPLEMENTS, node_kind::INTERFACE, "IVault"),
                             line(edge_category::INHERITS_FROM, node_kind::CLASS, "ERC20"),
                             line(edge_category::INHERITS_FROM, node_kind::CLASS, "Ix"),
                             line(edge_category::INHERITS_FROM, node_kind::CLASS, "I"),
                             line(edge_category::INHERITS_FROM, node_kind::CLASS, "Base")}));
}

// The function-typed variable f looks like a call but is none, and noBody has no body to walk, so
// neither may add a line.
TEST(SolidityCallTest, CallQualifiersAndEmittedEvents) {
  const FileParse p = parse(R"(contract C {
  function run(address a) public {
    foo();
    this.bar();
    super.baz();
    token.transfer(a, 1);
    handlers[0](a);
    (getter)();
    emit Transfer(a);
    emit Missing();
    function() internal f;
  }
  function noBody() external;
}
)");
  // The callee (getter) is not reduced to a plain name, so it counts as a complex receiver with
  // its parentheses kept. A complex receiver has no member name, hence nothing after the comma.
  EXPECT_EQ(call_lines(p), (Lines{"contracts::Token::C::run Complex((getter),)",
                                  "contracts::Token::C::run Complex(handlers[0],)",
                                  "contracts::Token::C::run Attr(token,transfer)",
                                  "contracts::Token::C::run Super(baz)",
                                  "contracts::Token::C::run Self(bar)",
                                  "contracts::Token::C::run Self(foo)"}));
  // The events need not be declared: the edge names the contract's event of that name.
  Lines flows;
  for (const auto& e : p.edges) {
    if (e.category != edge_category::EVENT_FLOWS) continue;
    EXPECT_EQ(e.confidence, Confidence::Strong);
    EXPECT_EQ(e.from, id_of(node_kind::METHOD, "contracts::Token::C::run"));
    // An edge to any other target becomes a question mark, which makes the comparison below fail
    // instead of passing unnoticed.
    flows.push_back(e.to == id_of(node_kind::EVENT_EMITTER, "contracts::Token::C::Missing")    ? "Missing"
                    : e.to == id_of(node_kind::EVENT_EMITTER, "contracts::Token::C::Transfer") ? "Transfer"
                                                                                                 : "?");
  }
  EXPECT_EQ(flows, (Lines{"Missing", "Transfer"}));
}

TEST(SolidityImportTest, ImportPathsInEveryForm) {
  const FileParse p = parse(R"(import "./A.sol";
import './B.sol';
import {C, D as E} from "@openzeppelin/contracts/C.sol";
import * as F from "../F.sol";
import "./G.sol" as G;
)");
  // Only double quotes are trimmed, so the path of B.sol keeps its single ones.
  EXPECT_EQ(import_lines(p), (Lines{"module ./A.sol", "module './B.sol'", "module @openzeppelin/contracts/C.sol",
                                    "module ../F.sol", "module ./G.sol"}));
  for (const auto& i : p.imports) EXPECT_EQ(i.from_module, "contracts::Token");
}

// Nesting of 100000 levels would exhaust the call stack of a walk that recursed once per level.
TEST(SolidityHostileTest, DeepAndBrokenInput) {
  constexpr int kDepth = 100000;
  std::string chain = "contract C { function f() public { x";
  for (int i = 0; i < kDepth; ++i) chain += ".g()";
  chain += "; } }";
  const FileParse chained = parse(chain);
  // Each .g() is one call whose receiver is the whole chain before it.
  ASSERT_EQ(chained.calls.size(), static_cast<std::size_t>(kDepth));
  for (const auto& c : chained.calls) {
    // Uncut, the longest receiver would be x and 99999 times .g(), 399997 characters, and all of
    // them together about 20 billion. The limit keeps the total in proportion to the number of
    // calls.
    EXPECT_LE(std::get<quarn_code_domain::Attribute>(c.qualifier).base().size(), 128u);
  }

  const std::string deep = "contract C { function f() public { x = " + std::string(kDepth, '(') + "g()" +
                           std::string(kDepth, ')') + "; } }";
  // The single call sits below all the parentheses and must still be found.
  EXPECT_EQ(call_lines(parse(deep)).size(), 1u);

  // Combines an unclosed call, a contract named by a byte that is not valid UTF-8, and an
  // interface keyword with nothing after it. The parse has to return nodes all the same.
  const FileParse broken = parse("contract C { function f() public { g(; }\ncontract \xFF {}\ninterface");
  EXPECT_FALSE(broken.nodes.empty());
  EXPECT_EQ(*cell_text(broken.nodes[0], cell_type::CODE), "");
}

}  // namespace
