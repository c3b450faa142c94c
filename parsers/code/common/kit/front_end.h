#pragma once
// The front-end kit: what every language front end shares, so that a front end holds only its own
// language's rules. A front end's entry, in order:
//
//   1. The engine calls it with a FileInput (text, relative path, module qualified name, Go module
//      prefix, repository, and the grammar the language registry chose for the file's extension).
//   2. parse_tree(input) parses the whole text once with that grammar. Its two failures
//      (LanguageInit, NoTree) are the only ones a front end returns; syntax errors are none.
//   3. A File (or a struct of the front end's own deriving from it, holding its per-file sets) is
//      made from the input; add_module(root) appends the MODULE node first.
//   4. The walk: look up the grammar's node types and fields once (Vocabulary, below), read node
//      texts through File::text, make definitions with File::define (node, edge from its container,
//      navigation record), collect call sites with walk_call_sites, visit nested definitions with
//      visit_nested, make raw-text routes with File::add_route.
//   5. note_comments(input, root) hands the engine the tree's comments when it asks for them, and
//      std::move(file).finish() hands over the FileParse.
//
// parse_with() runs steps 2, 3 and 5 around a walk:
//
//   Result<FileParse, ParseError> parse_file(const FileInput& input) {
//     return quarn_kit::parse_with(input, [](quarn_kit::File& f, TSNode root) { walk_module(f, root); });
//   }

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/edge_category.h"
#include "code-domain/file_parse.h"
#include "core/result.h"
#include "parsers/code/common/doc-comments/doc_comments.h"
#include "parsers/code/common/grammar.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/tree_walk.h"

namespace quarn_kit {

using quarn_code_domain::CallQualifier;
using quarn_code_domain::FileParse;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_core::RepoId;
using quarn_ts::Grammar;
using quarn_ts::ParseError;

// The comments the engine may ask of a file's tree, found from the blank-separated texts every comment
// of the file's language opens with (quarn_ts::comment_spans), and the documentation a front end
// finds in strings of its own (Python's docstrings, File::note_prose); in no particular order.
struct CommentRequest {
  std::string_view openers;
  std::vector<quarn_ts::ByteSpan> found;
};

// Everything the engine hands a front end for one file.
struct FileInput {
  std::string_view source;        // the file's whole text
  std::string_view rel_path;      // written into POSITION cells and endpoint records only
  std::string_view module_qname;  // qualified name of the file's MODULE node
  std::string_view go_prefix;     // module path of the repository's go.mod; empty when none
  RepoId repo;
  Grammar grammar;  // chosen by the language registry from the file's extension
  // The buffer `source` views, when the engine shares it: CODE cells are then slices of it instead
  // of copies, so that the file's text is held once while its nodes live. Null otherwise.
  std::shared_ptr<const std::string> source_buffer;
  // The comments of the file's tree, when the engine asks for them (note_comments).
  CommentRequest* comments = nullptr;

  // The C and C++ front end's choice between its two grammars.
  bool is_cpp() const { return grammar == Grammar::Cpp; }
};

using EntryResult = quarn_core::Result<FileParse, ParseError>;

// ---- step 2: the parse ----

// The file's syntax tree in the input's grammar.
inline quarn_core::Result<quarn_ts::Tree, ParseError> parse_tree(const FileInput& input) {
  return quarn_ts::parse(input.grammar, input.source);
}

// Hands the engine the comments of the file's tree when it asked for them: every entry calls it on
// the root of the tree it parsed, before the tree goes.
inline void note_comments(const FileInput& input, TSNode root) {
  if (input.comments == nullptr) return;
  std::vector<quarn_ts::ByteSpan> spans = quarn_ts::comment_spans(root, input.source, input.comments->openers);
  input.comments->found.insert(input.comments->found.end(), spans.begin(), spans.end());
}

// ---- the grammar's vocabulary ----

// Node types and fields looked up by name once, so that walks compare integers. Lookups of names
// the grammar does not have give 0 (which matches no node) and are remembered. A front end keeps
// its vocabulary in a struct Syntax with the names its grammar lacks, reached as Syntax::get()
// (Syntax::get(grammar) where it reads two grammars), and its entry's unknown_names(grammar) hands
// those names to the language registry, whose test checks every row's:
//   const Syntax& Syntax::get() {
//     static const Syntax syntax = [] {
//       quarn_kit::Vocabulary v(Grammar::Go);
//       Syntax s{.call = v.symbol("call_expression"), .function = v.field("function")};
//       s.unknown = v.unknown();
//       return s;
//     }();
//     return syntax;
//   }
class Vocabulary {
 public:
  explicit Vocabulary(Grammar grammar);

  TSSymbol symbol(std::string_view name);   // a named node type
  TSSymbol keyword(std::string_view name);  // an anonymous node type ("def", "(")
  TSFieldId field(std::string_view name);
  // Every name asked for that the grammar does not have, in the order asked.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  TSSymbol look_up(std::string_view name, bool named);

  const TSLanguage* language_;
  std::vector<std::string> unknown_;
};

// True when the node is not null and of the type `symbol`.
inline bool is(TSNode node, TSSymbol symbol) { return !quarn_ts::is_null(node) && ts_node_symbol(node) == symbol; }
// The child under `id`; null for a null node or when there is none.
inline TSNode field(TSNode node, TSFieldId id) {
  return quarn_ts::is_null(node) ? node : ts_node_child_by_field_id(node, id);
}

// A few node types, such as those a walk does not enter.
class TypeSet {
 public:
  TypeSet(std::initializer_list<TSSymbol> symbols) : symbols_(symbols) {}
  bool contains(TSNode node) const;

 private:
  std::vector<TSSymbol> symbols_;
};

// ---- node texts ----

// The file's text. A node's text is its byte range, or "" when those bytes are not valid UTF-8;
// nothing fails on it. When the whole file is valid UTF-8 (the usual case), a range is valid
// exactly when neither end falls inside a character, so only its two ends are checked.
class SourceText {
 public:
  explicit SourceText(std::string_view source);

  std::string_view text(TSNode node) const;
  std::string_view bytes() const { return source_; }

 private:
  std::string_view source_;
  bool all_utf8_;
};

// ---- steps 3 to 5: the file and its result ----

// A definition node to append: its node, the edge from its container, its navigation record.
struct Definition {
  NodeKindId kind = 0;
  std::string_view name;  // simple name
  std::string qname;
  NodeId container;  // the edge's source and the navigation parent
  std::vector<Cell> cells;
  Confidence confidence = Confidence::Strong;
  std::uint32_t edge = quarn_code_domain::edge_category::DEFINES;
};

// The texts a file's records may hold (names, qualified names, cells, call sites, references,
// imports): a base plus an allowance per byte of the text, like the parse's memory, so that what a
// file leaves in memory and in the store stays proportional to its size. A definition's qualified
// name repeats its scope's, so a long name over many members, or a long path over many nodes, would
// grow as their product. Real code stays far below it (see the README).
struct RecordBudget {
  std::uint64_t base_bytes = std::uint64_t{16} << 20;
  std::uint64_t bytes_per_byte = 128;

  // The bytes a file of `text_bytes` may hold in its records.
  std::uint64_t for_text(std::uint64_t text_bytes) const;
};

// Thrown by a verb of File when the file's records go past their budget: the file gives no parse,
// as for a parse past its limits, and the walk ends there, before it builds more of the names that
// took it there. The dispatch of front ends turns it into ParseError::records_past_budget().
struct RecordsPastBudget {};

// One file being parsed: its input and text, and the FileParse the walk fills through the verbs
// below (nodes with the MODULE node first, edges, imports, calls, unresolved references,
// navigation), which are its only writers, and which hold it to its RecordBudget. A front end with
// per-file sets of its own derives from it.
class File {
 public:
  // `call_opening_bytes` are the bytes that open a call's arguments in the language, whatever the
  // call (a conversion, a built-in, an emitted event): a parenthesis, and in TypeScript the backtick
  // of a tagged template too.
  explicit File(const FileInput& input, std::string_view call_opening_bytes = "(", RecordBudget budget = {});

  std::string_view source() const { return text_.bytes(); }
  std::string_view rel_path() const { return input_.rel_path; }
  std::string_view module_qname() const { return input_.module_qname; }
  std::string_view go_prefix() const { return input_.go_prefix; }
  RepoId repo() const { return input_.repo; }
  NodeId module_id() const { return module_id_; }

  // NodeId::from_parts("code", repo, kind, qname).
  NodeId id(NodeKindId kind, std::string_view qname) const;
  // The node's text; "" when not valid UTF-8.
  std::string_view text(TSNode node) const { return text_.text(node); }
  // A Text cell of this type holding a text of the file (a node's text, a range of the source): a
  // slice of the file's text when the engine shares it, else a copy.
  Cell source_cell(std::uint32_t type, std::string_view text) const;

  // The cells of a node that carries no documentation, or whose documentation the front end finds
  // itself (a Python docstring): CODE (its text) and POSITION.
  std::vector<Cell> code_and_position(TSNode node) const;
  // Hands the engine, with the comments it asked for, a node that holds documentation though the
  // grammar makes it no comment (a Python docstring).
  void note_prose(TSNode node) const {
    if (input_.comments != nullptr) {
      input_.comments->found.push_back({ts_node_start_byte(node), ts_node_end_byte(node)});
    }
  }
  // The cells of a definition: CODE (its text), POSITION, and DOC when a comment leads it.
  std::vector<Cell> entity_cells(TSNode node) const;
  // The same for a walk that knows the node's parent and grandparent (null when absent): finding
  // them otherwise searches down from the root, which deep input makes slow. The comments of a long
  // list of definitions (a file's top-level ones) are found without stepping over the earlier ones
  // for each.
  std::vector<Cell> entity_cells(TSNode node, TSNode parent, TSNode grandparent) const;
  // Whether cells made by entity_cells carry a DOC cell: a documented definition is kept where an
  // undocumented one of the same shape (a constant with a literal value) is not.
  static bool has_doc(const std::vector<Cell>& cells);
  // The documentation comment those cells carry, for a front end whose rules depend on it.
  std::optional<std::string> leading_doc(TSNode node, TSNode parent, TSNode grandparent) const {
    return docs_.find(node, parent, grandparent);
  }

  // The MODULE node, appended first: CODE (the root's text) and POSITION, no DOC; recorded with the
  // last segment of the module qualified name as its simple name.
  void add_module(TSNode root);
  // The same with cells of the front end's own.
  void add_module(std::vector<Cell> cells);

  // Appends a definition: the node, the edge from the container, the navigation record. Returns
  // its identity.
  NodeId define(Definition definition);
  // The usual case: entity_cells of `node`, Strong, a DEFINES edge.
  NodeId define(TSNode node, NodeKindId kind, std::string_view name, std::string qname, NodeId container);
  // The same for a walk that knows the node's parent and grandparent (null when absent), as
  // entity_cells takes them.
  NodeId define(TSNode node, TSNode parent, TSNode grandparent, NodeKindId kind, std::string_view name,
                std::string qname, NodeId container);

  // A route found in raw text: ROUTE node "<method> <path>" with one ROUTE_METHOD Text cell, the
  // given confidence, navigation with the qualified name as simple name and no parent. None for a
  // client's URL (quarn_code_domain::endpoint::is_client_url), which no scan may take for a route.
  std::optional<NodeId> add_route(std::string_view method, std::string_view path, Confidence confidence);
  // The route's handler: a Strong HANDLED_BY edge to a node of the file.
  void add_handled_by(NodeId route, NodeId handler);
  // The route's handler, left for the graph builders to find by name.
  void add_handler_ref(NodeId route, CallQualifier handler);

  // A node that is no definition (a data entity, a route a front end shapes itself): the node
  // alone, without edge or navigation record.
  void add_node(quarn_core::Node node);
  // The navigation record of a node: replaces its names and kind; with a parent, lists it among the
  // parent's children.
  void add_navigation(NodeId id, std::string name, std::string qname, NodeKindId kind,
                      std::optional<NodeId> parent = std::nullopt);
  // An edge from a node of the file; its target may be an identity no node has yet (a Weak
  // heritage edge names the class a name would be in this file).
  void add_edge(NodeId from, NodeId to, std::uint32_t category, Confidence confidence);

  // A call of `caller` to an HTTP endpoint, made at `call`: the ENDPOINT node on the first call of
  // a method and path in the file (its hit cell holds that call's position), and a CALLS edge of
  // the given confidence for every call.
  void add_client_endpoint(std::string method, std::string path, TSNode call, Confidence confidence,
                           NodeId caller);

  // A call site of `caller` for the graph builders.
  void add_call(NodeId caller, CallQualifier qualifier);
  // A named reference (heritage, injection ...) the graph builders resolve into a `category` edge.
  void add_ref(NodeId from, CallQualifier name, std::uint32_t category);
  // An import by the file's module.
  void add_import(quarn_code_domain::ImportTarget target);
  // An import by a scope the file declares (a namespace, a type) or by its module, named by its
  // qualified name.
  void add_import(std::string from_module, quarn_code_domain::ImportTarget target);
  // An import of the module `path`, without alias, by the file's module.
  void add_module_import(std::string path);
  // A method the language reads as a property (a Python method decorated so).
  void add_property(NodeId method);

  // What has been recorded so far, for a walk whose rules depend on it (a call on an imported name).
  const FileParse& recorded() const { return out_; }

  // Whether a call walk needs to enter `node`: not a leaf (a name, a literal), and may_hold (below)
  // over the bytes opening calls. A call walk so passes over subtrees that cannot hold a call, each
  // asked in a binary search over the file's openings, found at the first question.
  bool may_hold_call(TSNode node);
  // The offset of the first byte opening a call's arguments in [from, to); npos when none. A walk
  // that steps to the children holding them passes over the others without looking at them.
  std::size_t first_call_opening(std::size_t from, std::size_t to) { return call_openings_.first_in(from, to); }

  // The result; the File is spent.
  FileParse finish() && { return std::move(out_); }

 private:
  // Counts the texts of a record about to be made; throws RecordsPastBudget past the budget.
  void admit(std::uint64_t bytes);

  FileParse out_;
  std::uint64_t record_bytes_ = 0;
  std::uint64_t record_budget_;
  quarn_code_domain::NodeSet endpoints_made_;  // the ENDPOINT nodes of add_client_endpoint
  FileInput input_;
  SourceText text_;
  quarn_core::CellText source_cells_;  // the shared buffer CODE cells are sliced from, when there is one
  NodeId module_id_;
  mutable quarn_doc::LeadingDocs docs_;  // remembers the children of the parents asked about
  quarn_scan::OccurrenceIndex call_openings_;
};

// Steps 2, 3 and 5 around `walk(file, root)`: the usual entry. FileT is File or a front end's own
// type derived from it, made from the input alone.
template <class FileT = File, class Walk>
EntryResult parse_with(const FileInput& input, Walk&& walk) {
  auto tree = parse_tree(input);
  if (!tree) return quarn_core::Err(std::move(tree.error()));
  FileT file(input);
  const TSNode root = tree->root();
  file.add_module(root);
  walk(file, root);
  note_comments(input, root);
  return std::move(file).finish();
}

// ---- walks ----

// The call-site walk of a body: an explicit stack starting with `start`; pop the last node pushed,
// examine(node), then push its named children in child order except those `enters(child)` refuses
// (nested definitions, closures). A node is examined before its descendants and later siblings
// before earlier ones, which is the order of the call sites appended.
template <class Enters, class Examine>
  requires std::predicate<Enters&, TSNode>
void walk_call_sites(TSNode start, Enters&& enters, Examine&& examine) {
  quarn_ts::StackWalk walk(start);
  for (TSNode node; walk.pop(node);) {
    examine(node);
    walk.push_named_children_if(node, enters);
  }
}

// The same with the node types that are not entered.
template <class Examine>
void walk_call_sites(TSNode start, const TypeSet& not_entered, Examine&& examine) {
  walk_call_sites(start, [&](TSNode child) { return !not_entered.contains(child); }, examine);
}

// Definitions nested in definitions, visited in the order a recursive visit would take (each one
// before those inside it, siblings in source order) on an explicit stack, so nesting depth costs
// no call stack. visit(item) handles one and returns the items directly inside it, in source
// order.
template <class Item, class Visit>
void visit_nested(Item first, Visit&& visit) {
  std::vector<Item> stack;
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    Item next = std::move(stack.back());
    stack.pop_back();
    std::vector<Item> nested = visit(next);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it) stack.push_back(std::move(*it));
  }
}

// Whether `node`'s subtree may hold a construct every form of which spells one of the bytes `spelled`
// indexes (OccurrenceIndex::of_any_byte over the file's text) after its own first byte, as a call
// spells the opening of its arguments after its callee: false only when the node's text holds none
// past its first byte and error recovery left it untouched (a token the parser inserted as missing
// spells no byte). A construct inside the node starts no earlier than the node, so that first byte
// is never the one it spells: an argument list, or an expression in parentheses, holding no call is
// passed over.
inline bool may_hold(TSNode node, quarn_scan::OccurrenceIndex& spelled) {
  return ts_node_has_error(node) || spelled.any_in(ts_node_start_byte(node) + 1, ts_node_end_byte(node));
}

inline bool File::may_hold_call(TSNode node) {
  return ts_node_child_count(node) > 0 && may_hold(node, call_openings_);
}

// walk_call_sites entering none of the `not_entered` types and nothing file.may_hold_call rules out.
template <class Examine>
void walk_call_sites(TSNode start, const TypeSet& not_entered, File& file, Examine&& examine) {
  walk_call_sites(start, [&](TSNode child) { return !not_entered.contains(child) && file.may_hold_call(child); },
                  examine);
}

// ---- call sites ----

// The text of a complex call receiver as a call site carries it: its first 128 bytes, cut at a
// character boundary. In a chain such as a.f().g().h() each call's receiver holds the calls before
// it, so uncut texts would grow with the square of the chain's length; a receiver is only ever
// shown, never resolved.
std::string_view receiver_text(std::string_view text);

// The call site of the method `name` called on `receiver`: a method of the enclosing type when the
// receiver is written `self_word` ("self", "this"), of a named receiver when the receiver is a plain
// name (a node of type `plain_name`), else of a complex receiver, its text cut by receiver_text.
CallQualifier member_call(const File& f, TSNode receiver, TSSymbol plain_name, std::string name,
                          std::string_view self_word);

// A string literal's text as a URL: its text parts as written, each interpolation as the URL
// placeholder, anything else (escape sequences) left out.
struct InterpolatedText {
  std::string text;
  bool interpolated = false;  // whether a placeholder stands for an interpolation
  // Medium when a placeholder stands in the text, since what it stands for is not known.
  Confidence confidence() const { return interpolated ? Confidence::Medium : Confidence::Strong; }
};
// The InterpolatedText of `literal`, whose children of type `text_part` are its text and those of
// type `interpolation` its interpolations.
InterpolatedText interpolated_text(const File& f, TSNode literal, TSSymbol text_part, TSSymbol interpolation);

// Every definition carries the source text of the definitions nested in it, so a chain of nested
// definitions costs its depth times its size. A front end whose definitions nest visits none inside
// more enclosing ones than this, which bounds a hostile file's cost to a small multiple of its size.
inline constexpr int kMaxDefinitionNesting = 16;

// ---- scopes of nested definitions ----

// A definition waiting to be visited: its node, its parent and grandparent in the tree (for its
// documentation comment; null when absent) and the scope it is declared in (an index of Scopes).
struct ScopedNode {
  TSNode node;
  TSNode parent;
  TSNode grandparent;
  std::size_t scope;
};

// The scopes (types, namespaces) that a walk of nested definitions has entered, by index, so that
// the definitions waiting on visit_nested's stack can name theirs; kFile stands for the file
// itself. What lies inside scopes nested more than kMaxDefinitionNesting deep is not visited.
class Scopes {
 public:
  static constexpr std::size_t kFile = static_cast<std::size_t>(-1);

  explicit Scopes(File& file) : file_(file) {}

  // The file's module qualified name and MODULE node for kFile.
  std::string_view qname(std::size_t scope) const {
    return scope == kFile ? file_.module_qname() : std::string_view(scopes_[scope].qname);
  }
  NodeId id(std::size_t scope) const { return scope == kFile ? file_.module_id() : scopes_[scope].id; }

  // Appends the definition `name` declared in the item's scope: its node (qualified name below the
  // scope's, the entity cells of the item's node, Strong), the `edge` from the scope and its
  // navigation record. Returns its identity.
  NodeId define(const ScopedNode& item, NodeKindId kind, std::string_view name,
                std::uint32_t edge = quarn_code_domain::edge_category::DEFINES);
  // Enters the scope of the definition `name` (node `id`) declared in `outer`; returns its index.
  std::size_t enter(std::size_t outer, std::string_view name, NodeId id);
  // Whether the definitions inside `scope` are visited.
  bool visits_inside(std::size_t scope) const { return depth(scope) <= kMaxDefinitionNesting; }

 private:
  struct Scope {
    std::string qname;
    NodeId id;
    int depth;  // the number of scopes it is inside, itself included
  };

  int depth(std::size_t scope) const { return scope == kFile ? 0 : scopes_[scope].depth; }

  File& file_;
  std::vector<Scope> scopes_;
};

}  // namespace quarn_kit
