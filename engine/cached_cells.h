#pragma once
// Parses read back from the parse cache hold a copy of every text their cells carry, where the parse
// the front end made held slices of its file's one text: nested definitions' CODE cells repeat their
// parents' text, so the copies come to several times the file.

#include <memory>
#include <string>

#include "code-domain/file_parse.h"

namespace quarn_engine {

// Cuts the Text cells of `parse` that hold a part of `text`, the file it was made from, as slices of
// it. A cell is looked for near the start of its node's first line (its POSITION's start_line; the
// file's start without one) at a bounded number of places; a text not found there stays a copy. The
// cells' texts are unchanged either way.
void share_file_text(quarn_code_domain::FileParse& parse, const std::shared_ptr<const std::string>& text);

}  // namespace quarn_engine
