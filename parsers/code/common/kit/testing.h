#pragma once
// Readable views of a FileParse for front-end tests: each record as one line of text, so a test
// compares whole lists against hand-written expectations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/file_parse.h"
#include "code-domain/node_kind.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_kit::testing {

using Lines = std::vector<std::string>;
// The names a front-end test reads its parses with.
namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::FileParse;
using quarn_core::Confidence;
using quarn_core::NodeId;

// The qualified name and kind name the parse records for a node; "?" when none.
std::string qname_of(const FileParse& p, quarn_core::NodeId id);
std::string kind_of(const FileParse& p, quarn_core::NodeId id);

// "KIND qname" of every node after the MODULE node, in order.
Lines node_lines(const FileParse& p);
// The qualified names of the nodes of one kind, in order.
Lines qnames_of_kind(const FileParse& p, quarn_core::NodeKindId kind);
// "CATEGORY from -> to" (qualified names) of the edges of one category (all when 0), in order.
Lines edge_lines(const FileParse& p, std::uint32_t category = 0);
// "Bare(n)", "Self(n)", "Super(n)", "Attr(base,n)" or "Complex(receiver,n)".
std::string qualifier_text(const quarn_code_domain::CallQualifier& q);
// "caller Shape(...)" of every call site, in order.
Lines call_lines(const FileParse& p);
// "CATEGORY from Shape(...)" of every unresolved reference, in order.
Lines ref_lines(const FileParse& p);
// "module path [as alias]" or "from <dots>module import name [as alias]" of every import.
Lines import_lines(const FileParse& p);

// The length of the longest complex receiver the call sites carry; 0 when none has one.
std::size_t longest_complex_receiver(const FileParse& p);

// What breaks the invariants every parse keeps, one line each (none for a sound parse): the MODULE
// node first, a navigation record for every node and for every edge's source, JSON cells that parse.
Lines invariant_breaks(const FileParse& p);

// The first node of the parse with this identity; null when none.
const quarn_core::Node* find_node(const FileParse& p, quarn_core::NodeId id);
// The same for a node of this kind and qualified name in the test repository.
const quarn_core::Node* find_node(const FileParse& p, quarn_core::NodeKindId kind, std::string_view qname);
// The same, failing the test when there is none (an empty node then).
const quarn_core::Node& expect_node(const FileParse& p, quarn_core::NodeKindId kind, std::string_view qname);
// The payload text of the node's first cell of this type; null when it has none.
const quarn_core::CellText* cell_text(const quarn_core::Node& n, std::uint32_t cell_type);

// ---- running a front end in a test ----

// The repository every front-end test parses into.
inline constexpr quarn_core::RepoId kRepo{1};

// The identity a front end gives the node of this kind and qualified name in the test repository.
quarn_core::NodeId id_of(quarn_core::NodeKindId kind, std::string_view qname);

// The parse an entry returned; a failed entry fails the test and gives an empty parse.
FileParse parsed(EntryResult result);

// ref_lines and import_lines, failing the test for each record not from the module `module_qname`.
Lines ref_lines_from(const FileParse& p, std::string_view module_qname);
Lines import_lines_from(const FileParse& p, std::string_view module_qname);

}  // namespace quarn_kit::testing
