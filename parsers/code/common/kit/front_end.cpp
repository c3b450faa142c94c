/*
 * Gathers what a front end finds in one source file into a single FileParse: nodes with their
 * cells, edges, navigation entries, calls, unresolved references and imports. Vocabulary turns
 * grammar names into ids, SourceText hands out node text only when it is valid UTF-8, and File
 * adds the records. Scopes works on top of File and supplies the qualified name and container of
 * nested definitions. Records that carry text are charged to a budget set from the source's length
 * before they are stored, and one that does not fit throws RecordsPastBudget.
 */
#include "parsers/code/common/kit/front_end.h"

#include <algorithm>
#include <cstdint>

#include "code-domain/cell_type.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/memory.h"
#include "core/text.h"
#include "parsers/code/common/doc-comments/doc_comments.h"
#include "parsers/code/common/kit/module_node.h"
#include "parsers/code/common/node.h"

namespace quarn_kit {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::Edge;
using quarn_core::Node;

Vocabulary::Vocabulary(Grammar grammar) : language_(quarn_ts::grammar_language(grammar)) {}

// tree-sitter answers 0 for a name the grammar does not have. Such a name is noted in unknown_ and
// the 0 is passed on, so a misspelt name raises no error at this point.
TSSymbol Vocabulary::look_up(std::string_view name, bool named) {
  const TSSymbol symbol =
      ts_language_symbol_for_name(language_, name.data(), static_cast<std::uint32_t>(name.size()), named);
  if (symbol == 0) unknown_.emplace_back(name);
  return symbol;
}

TSSymbol Vocabulary::symbol(std::string_view name) { return look_up(name, true); }

// Asks for an anonymous token, such as a literal keyword. A grammar may spell a named node type
// the same way, and the two then have different symbols.
TSSymbol Vocabulary::keyword(std::string_view name) { return look_up(name, false); }

TSFieldId Vocabulary::field(std::string_view name) {
  const TSFieldId id = ts_language_field_id_for_name(language_, name.data(), static_cast<std::uint32_t>(name.size()));
  // Field ids start at 1, so 0 can only mean that the grammar has no such field.
  if (id == 0) unknown_.emplace_back(name);
  return id;
}

bool TypeSet::contains(TSNode node) const {
  // Has to come first: ts_node_symbol reads through the node and must not be given a null one.
  if (quarn_ts::is_null(node)) return false;
  return std::find(symbols_.begin(), symbols_.end(), ts_node_symbol(node)) != symbols_.end();
}

// The whole source is checked once here, which lets text() get by with a look at the two ends of a
// node.
SourceText::SourceText(std::string_view source) : source_(source), all_utf8_(quarn_core::is_valid_utf8(source)) {}

// Gives the node's text, or an empty view when it is not valid UTF-8. Within a valid source a
// slice is valid exactly when both ends lie on character boundaries, so the bytes between need no
// scan. A node that covered only the second byte of a two-byte character at offset 0 would start
// at 1, be floored to 0 and yield nothing.
std::string_view SourceText::text(TSNode node) const {
  const std::string_view bytes = quarn_ts::node_text(node, source_);
  // Leaves before the pointer subtraction below, which needs a view that points into the source.
  if (bytes.empty()) return bytes;
  // With a bad byte somewhere in the source, each node is checked on its own, so the nodes that do
  // not hold it keep their text.
  if (!all_utf8_) return quarn_core::is_valid_utf8(bytes) ? bytes : std::string_view();
  const std::size_t start = static_cast<std::size_t>(bytes.data() - source_.data());
  const std::size_t end = start + bytes.size();
  const bool whole_characters = quarn_core::floor_char_boundary(source_, start) == start &&
                                quarn_core::floor_char_boundary(source_, end) == end;
  return whole_characters ? bytes : std::string_view();
}

std::uint64_t RecordBudget::for_text(std::uint64_t text_bytes) const {
  return quarn_ts::allowance(base_bytes, bytes_per_byte, text_bytes);
}

namespace {

std::uint64_t text_bytes(const std::vector<Cell>& cells) {
  std::uint64_t bytes = 0;
  for (const Cell& cell : cells) {
    const quarn_core::CellText* text = cell.payload_text();
    // A cell without text must hold a BytesPayload; std::get throws for any other kind of payload.
    bytes += text != nullptr ? text->size() : std::get<quarn_core::BytesPayload>(cell.payload).bytes.size();
  }
  return bytes;
}

// A qualifier without a receiver counts only its name.
std::uint64_t text_bytes(const CallQualifier& qualifier) {
  return quarn_code_domain::qualifier_name(qualifier).size() +
         quarn_code_domain::qualifier_receiver(qualifier).value_or(std::string_view()).size();
}

std::uint64_t text_bytes(const quarn_code_domain::ImportTarget& target) {
  if (const auto* module = std::get_if<quarn_code_domain::ModuleImport>(&target)) {
    return module->path.size() + module->alias.value_or(std::string()).size();
  }
  const auto& symbol = std::get<quarn_code_domain::SymbolImport>(target);
  return symbol.module.size() + symbol.name.size() + symbol.alias.value_or(std::string()).size();
}

}  // namespace

// The budget is fixed here from the source's length. The module's id is also worked out now, so
// definitions and references can name the module before add_module has stored its node.
File::File(const FileInput& input, std::string_view call_opening_bytes, RecordBudget budget)
    : record_budget_(budget.for_text(input.source.size())),
      input_(input),
      text_(input.source),
      source_cells_(input.source_buffer == nullptr ? quarn_core::CellText()
                                                   : quarn_core::CellText::of_buffer(input.source_buffer)),
      module_id_(NodeId::from_parts("code", input.repo, node_kind::MODULE, input.module_qname)),
      docs_(input.source),
      call_openings_(quarn_scan::OccurrenceIndex::of_any_byte(input.source, call_opening_bytes)) {}

// The id is made from the repository, the kind and the qualified name; the place in the file plays
// no part, so moving a definition keeps its id.
NodeId File::id(NodeKindId kind, std::string_view qname) const {
  return NodeId::from_parts("code", input_.repo, kind, qname);
}

Cell File::source_cell(std::uint32_t type, std::string_view text) const {
  return Cell{type, quarn_core::TextPayload{source_cells_.slice(text)}};
}

std::vector<Cell> File::code_and_position(TSNode node) const {
  std::vector<Cell> cells;
  // Two cells are added here; the third place is for the DOC cell that entity_cells may append.
  cells.reserve(3);
  cells.push_back(source_cell(cell_type::CODE, text(node)));
  cells.push_back(Cell::json(cell_type::POSITION, quarn_doc::position_json(node, rel_path())));
  return cells;
}

std::vector<Cell> File::entity_cells(TSNode node) const {
  std::vector<Cell> cells = code_and_position(node);
  // The cell is added only when a comment was found, so has_doc can go by its presence alone.
  if (auto doc = quarn_doc::leading_doc(node, source())) cells.push_back(Cell::text(cell_type::DOC, std::move(*doc)));
  return cells;
}

std::vector<Cell> File::entity_cells(TSNode node, TSNode parent, TSNode grandparent) const {
  std::vector<Cell> cells = code_and_position(node);
  if (auto doc = leading_doc(node, parent, grandparent)) {
    cells.push_back(Cell::text(cell_type::DOC, std::move(*doc)));
  }
  return cells;
}

bool File::has_doc(const std::vector<Cell>& cells) {
  return std::any_of(cells.begin(), cells.end(), [](const Cell& cell) { return cell.kind == cell_type::DOC; });
}

// Uses code_and_position and not entity_cells, so a module added this way gets no DOC cell.
void File::add_module(TSNode root) { add_module(code_and_position(root)); }

// Works without a File and charges no budget; File::add_module does that before the call. The
// navigation entry names no parent.
void add_module_node(FileParse& out, NodeId id, RepoId repo, std::string name, std::string qname,
                     std::vector<Cell> cells) {
  out.nodes.push_back(Node{id, repo, Confidence::Strong, std::move(cells)});
  out.nav.record(id, std::move(name), std::move(qname), node_kind::MODULE);
}

void File::admit(std::uint64_t bytes) {
  // Compares with what is left instead of adding first, since a huge `bytes` could wrap the sum
  // round to a small one. With a budget of 1000 and 900 used, 100 more bytes pass and 101 throw.
  // The callers admit a record before they store it, so a refused one leaves nothing behind in
  // out_.
  if (bytes > record_budget_ - record_bytes_) throw RecordsPastBudget{};
  record_bytes_ += bytes;
  // Every record a front end keeps comes here: the heap its records grow is backed ahead of them.
  quarn_core::prefault_heap_growth();
}

void File::add_module(std::vector<Cell> cells) {
  // The navigation entry holds the full name and its last segment. The segment is no longer than
  // the full name, so twice the full length covers both.
  admit(text_bytes(cells) + 2 * input_.module_qname.size());
  add_module_node(out_, module_id_, input_.repo, std::string(quarn_code_domain::last_qname_segment(input_.module_qname)),
                  std::string(input_.module_qname), std::move(cells));
}

// Stores the node, the edge from its container and the navigation entry together. The sizes and
// the id are taken first, because the cells and the qualified name are moved away below. The
// confidence in the definition applies to the node; the edge is always Strong.
NodeId File::define(Definition d) {
  admit(text_bytes(d.cells) + d.name.size() + d.qname.size());
  const NodeId id = this->id(d.kind, d.qname);
  out_.nodes.push_back(Node{id, input_.repo, d.confidence, std::move(d.cells)});
  out_.edges.push_back(Edge{d.container, id, d.edge, Confidence::Strong});
  out_.nav.record(id, std::string(d.name), std::move(d.qname), d.kind, d.container);
  return id;
}

// The edge category and the confidence are left to the defaults of Definition.
NodeId File::define(TSNode node, NodeKindId kind, std::string_view name, std::string qname, NodeId container) {
  return define(Definition{kind, name, std::move(qname), container, entity_cells(node)});
}

NodeId File::define(TSNode node, TSNode parent, TSNode grandparent, NodeKindId kind, std::string_view name,
                    std::string qname, NodeId container) {
  return define(Definition{kind, name, std::move(qname), container, entity_cells(node, parent, grandparent)});
}

// Returns nothing and stores nothing when the path is a client URL, so the caller must be ready to
// have no route. Otherwise the method and path joined by a blank serve as both name and qualified
// name.
std::optional<NodeId> File::add_route(std::string_view method, std::string_view path, Confidence confidence) {
  if (quarn_code_domain::endpoint::is_client_url(path)) return std::nullopt;
  std::string qname;
  qname.reserve(method.size() + 1 + path.size());
  qname.append(method).append(" ").append(path);
  // For GET and /users the joined name has 10 bytes and is stored twice, and the method once more
  // in its cell: 2 * 10 + 3 = 23.
  admit(2 * qname.size() + method.size());
  const NodeId route = id(node_kind::ROUTE, qname);
  out_.nodes.push_back(
      Node{route, input_.repo, confidence, {Cell::text(cell_type::ROUTE_METHOD, std::string(method))}});
  out_.nav.record(route, qname, qname, node_kind::ROUTE);
  return route;
}

void File::add_handled_by(NodeId route, NodeId handler) {
  out_.edges.push_back(Edge{route, handler, edge_category::HANDLED_BY, Confidence::Strong});
}

// For a handler known only by name. It goes to the unresolved references, whereas add_handled_by
// has both ids and writes the edge at once.
void File::add_handler_ref(NodeId route, CallQualifier handler) {
  add_ref(route, std::move(handler), edge_category::HANDLED_BY);
}

// Stores the node alone; its edges and its navigation entry have to be added separately.
void File::add_node(Node node) {
  admit(text_bytes(node.cells));
  out_.nodes.push_back(std::move(node));
}

void File::add_navigation(NodeId id, std::string name, std::string qname, NodeKindId kind,
                          std::optional<NodeId> parent) {
  admit(name.size() + qname.size());
  out_.nav.record(id, std::move(name), std::move(qname), kind, parent);
}

// An edge holds no text, so nothing is charged. Neither end is checked to exist.
void File::add_edge(NodeId from, NodeId to, std::uint32_t category, Confidence confidence) {
  out_.edges.push_back(Edge{from, to, category, confidence});
}

void File::add_client_endpoint(std::string method, std::string path, TSNode call, Confidence confidence,
                               NodeId caller) {
  // Measured before the method and path are moved into `hit` below.
  admit(2 * (method.size() + path.size()) + rel_path().size());
  // tree-sitter counts rows and columns from 0, the endpoint from 1: a call at row 0, column 4 is
  // stored as 1 and 5. POSITION cells keep the zero-based rows. The column counts bytes, not
  // characters.
  const TSPoint at = ts_node_start_point(call);
  const quarn_code_domain::endpoint::ClientEndpoint hit{std::move(method), std::move(path), std::string(rel_path()),
                                                         std::uint64_t{at.row} + 1, std::uint64_t{at.column} + 1,
                                                         confidence};
  quarn_code_domain::endpoint::push_client_endpoint(input_.repo, hit, caller, out_.nodes, out_.edges, out_.nav,
                                                    endpoints_made_);
}

void File::add_call(NodeId caller, CallQualifier qualifier) {
  admit(text_bytes(qualifier));
  out_.calls.push_back(quarn_code_domain::CallSite{caller, std::move(qualifier)});
}

// The reference also carries this file's module id, next to the id of the node it comes from.
void File::add_ref(NodeId from, CallQualifier name, std::uint32_t category) {
  admit(text_bytes(name));
  out_.unresolved.push_back(quarn_code_domain::UnresolvedRef{from, module_id_, std::move(name), category});
}

// Books the import under the file's own module; the other overload lets a front end name a
// different one.
void File::add_import(quarn_code_domain::ImportTarget target) {
  add_import(std::string(input_.module_qname), std::move(target));
}

void File::add_import(std::string from_module, quarn_code_domain::ImportTarget target) {
  admit(from_module.size() + text_bytes(target));
  out_.imports.push_back(quarn_code_domain::ImportStmt{std::move(from_module), std::move(target)});
}

void File::add_module_import(std::string path) {
  add_import(quarn_code_domain::ModuleImport{std::move(path), std::nullopt});
}

// Only marks the id as a property; the method's node must be added by define or add_node.
void File::add_property(NodeId method) { out_.properties.insert(method); }

// item.scope is an index into the scopes and gives both the prefix of the qualified name and the
// container. Defining an item does not open a scope for its members; that takes a call to enter
// with the id returned here.
NodeId Scopes::define(const ScopedNode& item, NodeKindId kind, std::string_view name, std::uint32_t edge) {
  return file_.define(Definition{.kind = kind,
                                 .name = name,
                                 .qname = quarn_code_domain::join_qname(qname(item.scope), name),
                                 .container = id(item.scope),
                                 .cells = file_.entity_cells(item.node, item.parent, item.grandparent),
                                 .edge = edge});
}

// Opens a scope inside `outer` and returns its index, to be used as the scope of the items within.
// An index stays good when scopes_ grows, where a reference might not.
std::size_t Scopes::enter(std::size_t outer, std::string_view name, NodeId id) {
  scopes_.push_back(Scope{quarn_code_domain::join_qname(qname(outer), name), id, depth(outer) + 1});
  return scopes_.size() - 1;
}

// Texts of up to 128 bytes stay whole. A longer one is cut at 128 or at the character boundary
// before it: if a three-byte character starts at byte 127, 127 bytes remain.
std::string_view receiver_text(std::string_view text) {
  constexpr std::size_t kMaxReceiverBytes = 128;
  if (text.size() <= kMaxReceiverBytes) return text;
  return text.substr(0, quarn_core::floor_char_boundary(text, kMaxReceiverBytes));
}

// Rebuilds a literal with a placeholder for each interpolation: the text /users/ followed by one
// interpolation becomes /users/ plus kUrlPlaceholder, with `interpolated` set. Named children of
// other types add nothing.
InterpolatedText interpolated_text(const File& f, TSNode literal, TSSymbol text_part, TSSymbol interpolation) {
  InterpolatedText out;
  for (TSNode part : quarn_ts::named_children(literal)) {
    if (is(part, text_part)) {
      out.text.append(f.text(part));
    } else if (is(part, interpolation)) {
      out.text.append(quarn_code_domain::endpoint::kUrlPlaceholder);
      out.interpolated = true;
    }
  }
  return out;
}

CallQualifier member_call(const File& f, TSNode receiver, TSSymbol plain_name, std::string name,
                          std::string_view self_word) {
  const std::string_view text = f.text(receiver);
  // Must come before the plain-name test, because a self word can itself be a plain identifier, as
  // in Python. There self.save() becomes a SelfMethod, db.save() an Attribute on db, and
  // a().save() a ComplexReceiver with the text a().
  if (text == self_word) return quarn_code_domain::SelfMethod{std::move(name)};
  if (is(receiver, plain_name)) return quarn_code_domain::Attribute{text, std::move(name)};
  return quarn_code_domain::ComplexReceiver{receiver_text(text), std::move(name)};
}

}  // namespace quarn_kit
