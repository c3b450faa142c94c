/*
 * Checks which queued calls become CALLS edges and which stay call sites. Each test registers
 * definitions and calls by hand, resolves them into the fixture's File, finishes it and compares
 * the edges and the call sites as two separate lists. The first test covers bare names and calls
 * made outside a class, the second the lookup through a class and its bases.
 */
#include "parsers/code/common/kit/in_file_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"

namespace quarn_kit {
namespace {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::SelfMethod;
using quarn_code_domain::SuperMethod;
using namespace quarn_kit::testing;

// A file whose definitions are named by hand, so that edges and call sites read as qualified names.
struct Fixture {
  // The source is empty because nothing is parsed; the tests supply the definitions themselves.
  File f{FileInput{"", "m.py", "m", "", kRepo, Grammar::Python}};
  InFileCalls calls;

  NodeId named(quarn_core::NodeKindId kind, const std::string& qname) {
    const NodeId id = id_of(kind, qname);
    // Without this record the edge and call lines would show a question mark in place of the name.
    f.add_navigation(id, qname, qname, kind);
    return id;
  }
};

TEST(KitInFileCalls, CallsOfWhatTheFileDefinesBecomeEdgesInTheOrderMade) {
  Fixture x;
  const NodeId caller = x.named(node_kind::FUNCTION, "m.main");
  x.calls.add_function("helper", x.named(node_kind::FUNCTION, "m.old_helper"));
  x.calls.add_function("helper", x.named(node_kind::FUNCTION, "m.helper"));  // the later one is called
  x.calls.add_call(caller, std::nullopt, Bare{"helper"});
  x.calls.add_call(caller, std::nullopt, Bare{"print"});
  // Shares its name with a known function, yet stays a call site: target looks up no attribute
  // calls.
  x.calls.add_call(caller, std::nullopt, Attribute{"os", "helper"});
  x.calls.add_call(caller, std::nullopt, SelfMethod{"helper"});  // no class: nothing to look in
  // A repeated call is not merged with the first, hence two equal edges below.
  x.calls.add_call(caller, std::nullopt, Bare{"helper"});
  x.calls.resolve_into(x.f);
  const FileParse p = std::move(x.f).finish();
  EXPECT_EQ(edge_lines(p, edge_category::CALLS), (Lines{"CALLS m.main -> m.helper", "CALLS m.main -> m.helper"}));
  EXPECT_EQ(call_lines(p), (Lines{"m.main Bare(print)", "m.main Attr(os,helper)", "m.main Self(helper)"}));
}

TEST(KitInFileCalls, SelfAndSuperLookInTheCallersClassAndItsBases) {
  Fixture x;
  const NodeId mixin = x.named(node_kind::CLASS, "m.Mixin");
  const NodeId base = x.named(node_kind::CLASS, "m.Base");
  const NodeId child = x.named(node_kind::CLASS, "m.Child");
  x.calls.add_class("Mixin", mixin, {});
  x.calls.add_class("Base", base, {});
  // Elsewhere is defined in no file of ours; Mixin has no save; Base has.
  x.calls.add_class("Child", child, {"Elsewhere", "Mixin", "Base"});
  x.calls.add_method(base, "save", x.named(node_kind::METHOD, "m.Base.save"));
  const NodeId own = x.named(node_kind::METHOD, "m.Child.save");
  x.calls.add_method(child, "save", own);
  x.calls.add_call(own, child, SuperMethod{"save"});
  x.calls.add_call(own, child, SelfMethod{"save"});
  x.calls.add_call(own, child, SelfMethod{"load"});
  // The class passed with the call decides the lookup, not the one the caller belongs to: the same
  // caller reached Base.save through Child above, but finds nothing from Base.
  x.calls.add_call(own, base, SuperMethod{"save"});  // Base has no bases
  x.calls.resolve_into(x.f);
  const FileParse p = std::move(x.f).finish();
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS m.Child.save -> m.Base.save", "CALLS m.Child.save -> m.Child.save"}));
  EXPECT_EQ(call_lines(p), (Lines{"m.Child.save Self(load)", "m.Child.save Super(save)"}));
}

}  // namespace
}  // namespace quarn_kit
