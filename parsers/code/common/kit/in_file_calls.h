#pragma once
// In-file call resolution: the calls a walk finds wait until the whole file is known; those naming a
// function or method the file itself defines then become CALLS edges, and the rest call sites the
// graph builders resolve across files.
//
//   f.calls.add_function("helper", id);          // as the walk defines them
//   f.calls.add_call(caller, cls, Bare{"helper"});
//   ...
//   f.calls.resolve_into(f);                       // once the walk is done

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_kit {

// Names are views of the file's text, which outlives the File.
class InFileCalls {
 public:
  // A function at the file's top level. Of two of one name, the later one is called.
  void add_function(std::string_view name, NodeId id);
  // A class and the names of its direct bases in source order (for calls through super). Of two of
  // one name, the later one is meant.
  void add_class(std::string_view name, NodeId id, std::vector<std::string_view> bases);
  // A method of the class `cls`. Of two of one name, the later one is called.
  void add_method(NodeId cls, std::string_view name, NodeId id);

  // A call made by `caller`, a method of `cls` or no method (none).
  void add_call(NodeId caller, std::optional<NodeId> cls, CallQualifier qualifier);

  // Records every call in the order they were added: a Strong CALLS edge where the file defines
  // what it calls (a bare name: a top-level function; self: a method of the caller's class; super:
  // the method of the first direct base, defined in this file, that has one), a call site for the
  // graph builders otherwise. The calls are spent.
  void resolve_into(File& f);

 private:
  struct Call {
    NodeId caller;
    std::optional<NodeId> cls;
    CallQualifier qualifier;
  };
  struct Member {
    NodeId cls;
    std::string_view name;
    friend bool operator==(const Member&, const Member&) = default;
  };
  struct MemberHash {
    std::size_t operator()(const Member& m) const noexcept;
  };

  std::optional<NodeId> target(const Call& call) const;
  std::optional<NodeId> method(NodeId cls, std::string_view name) const;
  std::optional<NodeId> base_method(NodeId cls, std::string_view name) const;

  // A deque: the calls pile up while the file's syntax tree is held, the parse's largest moment,
  // and a vector's doubling would hold them twice over then.
  std::deque<Call> calls_;
  std::unordered_map<std::string_view, NodeId> functions_;
  std::unordered_map<std::string_view, NodeId> classes_;
  quarn_code_domain::NodeMap<std::vector<std::string_view>> bases_;
  std::unordered_map<Member, NodeId, MemberHash> methods_;
};

}  // namespace quarn_kit
