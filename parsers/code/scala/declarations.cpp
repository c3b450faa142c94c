// Classes, objects and traits (nested to any depth), their methods and extends clauses, and the
// functions at the file's top level.

#include <string_view>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/common/kit/nested_types.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

namespace node_kind = quarn_code_domain::node_kind;
namespace edge_category = quarn_code_domain::edge_category;

namespace {

// The simple name an extends clause's type refers to: Base for Base[T], Closeable for
// java.io.Closeable; "" when none.
std::string_view referenced_type_name(std::string_view type) {
  type = quarn_core::trim_ws(type.substr(0, type.find('[')));
  const std::size_t last = type.find_last_of(".:");
  if (last != std::string_view::npos) type.remove_prefix(last + 1);
  return quarn_core::trim_ws(type);
}

// Error recovery wraps valid definitions in ERROR nodes when it meets what the grammar cannot read
// around them: an argument list whose lambda body starts on the next line and is followed by a
// comma, members indented with tabs and blanks mixed. The ERROR stands where they do, in a body or
// at the top level, and holds them whole. Its own tokens tell which are the body's: a bracket the
// ERROR leaves open holds what follows (an argument, a body recovery cut short), so only the
// definitions outside any such bracket count, and only those directly in the ERROR (or in an ERROR
// directly in it); a definition inside another node belongs to that node.
class ErrorMembers {
 public:
  ErrorMembers(const Syntax& syn, TSNode body, std::vector<quarn_kit::Member>& out)
      : syn_(syn), body_(body), out_(out) {}

  void read(TSNode error) {
    quarn_ts::walk_enter_leave(
        error, [this](TSNode node) { return enter(node); },
        [this](TSNode node) {
          if (entered_.empty() || !ts_node_eq(entered_.back(), node)) return;
          if (!quarn_ts::is_error(node)) --outside_errors_;
          entered_.pop_back();
        });
  }

 private:
  quarn_ts::WalkAction enter(TSNode node) {
    const bool in_error = !entered_.empty() && quarn_ts::is_error(entered_.back());
    if (in_error && open_ == 0 && outside_errors_ == 0 && syn_.is_member(node)) {
      out_.push_back({node, entered_.back(), entered_.size() > 1 ? entered_[entered_.size() - 2] : body_});
    }
    // Tokens the parser inserted spell nothing; a node without an error holds its brackets matched.
    if (ts_node_is_missing(node) || !ts_node_has_error(node)) {
      if (ts_node_child_count(node) == 0) count_bracket(node);
      return quarn_ts::WalkAction::SkipChildren;
    }
    if (!quarn_ts::is_error(node)) ++outside_errors_;
    entered_.push_back(node);
    return quarn_ts::WalkAction::Continue;
  }

  void count_bracket(TSNode token) {
    if (ts_node_is_missing(token)) return;
    if (is(token, syn_.open_brace) || is(token, syn_.open_paren) || is(token, syn_.open_bracket)) {
      ++open_;
    } else if (open_ > 0 &&
               (is(token, syn_.close_brace) || is(token, syn_.close_paren) || is(token, syn_.close_bracket))) {
      --open_;
    }
  }

  const Syntax& syn_;
  TSNode body_;
  std::vector<quarn_kit::Member>& out_;
  std::vector<TSNode> entered_;     // the nodes with an error around the one at hand, outermost first
  std::size_t open_ = 0;            // brackets the ERROR's tokens so far leave open
  std::size_t outside_errors_ = 0;  // of entered_, those that are no ERROR
};

// Classes, objects and traits, with their methods.
class TypeDeclarations {
 public:
  explicit TypeDeclarations(ScalaFile& f) : f_(f) {}

  TSFieldId name_field() const { return f_.syn.name; }
  bool is_method(TSNode node) const { return is(node, f_.syn.function_definition); }
  quarn_core::NodeKindId type_kind(TSNode type) const {
    return is(type, f_.syn.trait_definition) ? node_kind::INTERFACE : node_kind::CLASS;
  }
  TSNode body(TSNode type) const { return field(type, f_.syn.body); }
  bool is_member(TSNode node) const { return f_.syn.is_member(node); }
  std::vector<quarn_kit::Member> members(TSNode body, TSNode type) const { return body_members(f_, body, type); }

  // The first type of the extends clause is the parent, every later one a mixin. The clause's
  // "with" and "," tokens carry the same field as its types: only named children count.
  void type_defined(TSNode definition, NodeId id) {
    const TSNode clause = field(definition, f_.syn.extend);
    if (quarn_ts::is_null(clause)) return;
    bool first = true;
    auto children = quarn_ts::named_children(clause);
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (it.field_name() != "type") continue;
      const std::string_view name = referenced_type_name(f_.text(*it));
      if (name.empty()) continue;
      f_.add_ref(id, quarn_code_domain::Bare{name},
                 first ? edge_category::INHERITS_FROM : edge_category::IMPLEMENTS);
      first = false;
    }
  }

  void method_defined(TSNode method, NodeId id) {
    const TSNode body = field(method, f_.syn.body);
    if (!quarn_ts::is_null(body)) collect_calls_in(f_, body, id, PlainCalls::SelfMethod);
  }

 private:
  ScalaFile& f_;
};

}  // namespace

std::vector<quarn_kit::Member> body_members(const ScalaFile& f, TSNode body, TSNode grandparent) {
  std::vector<quarn_kit::Member> members;
  for (TSNode child : quarn_ts::named_children(body)) {
    if (quarn_ts::is_error(child)) {
      ErrorMembers(f.syn, body, members).read(child);
    } else if (f.syn.is_member(child)) {
      members.push_back({child, body, grandparent});
    }
  }
  return members;
}

void visit_top_level_type(ScalaFile& f, const quarn_kit::Member& definition) {
  quarn_kit::walk_nested_types(f, definition, TypeDeclarations(f));
}

void visit_top_level_function(ScalaFile& f, const quarn_kit::Member& definition) {
  const auto id = quarn_kit::define_top_level_function(f, definition, f.syn.name);
  const TSNode body = field(definition.node, f.syn.body);
  if (id && !quarn_ts::is_null(body)) collect_calls_in(f, body, *id, PlainCalls::Bare);
}

}  // namespace quarn_parser_scala
