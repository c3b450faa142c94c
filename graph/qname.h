#pragma once
// The qualified-name helpers of code-domain/qname.h, under the names the graph code uses.

#include "code-domain/qname.h"

namespace quarn_graph {

using quarn_code_domain::join_qname;
using quarn_code_domain::kQnameSeparator;
using quarn_code_domain::last_qname_segment;
using quarn_code_domain::module_path_to_qname;
using quarn_code_domain::parent_qname;
using quarn_code_domain::split_qname;

}  // namespace quarn_graph
