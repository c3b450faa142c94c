#pragma once
// Parses read back from the parse cache would hold a copy of every text their cells carry, where the
// parse the front end made held slices of its file's one text: nested definitions' CODE cells repeat
// their parents' text, so the copies come to several times the file.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "code-domain/cache_codec.h"
#include "core/records.h"
#include "graph/position.h"

namespace quarn_engine {

// Gives the cells of the nodes decoded from one file's cached parse their texts, cutting the Text
// cells that hold a part of `text`, the file the parse was made from, as slices of it. A cell is
// looked for near the start of its node's first line (its POSITION's start_line; the file's start
// without one) at a bounded number of places; a text not found there is a copy of its own, shared
// with the last equal one of its cell type. The cells' texts are the same either way.
class FileCellTexts final : public quarn_code_domain::NodeTexts {
 public:
  explicit FileCellTexts(std::shared_ptr<const std::string> text);

  void give(quarn_core::Node& node, std::span<const std::string_view> texts) override;

 private:
  std::string_view file_;
  quarn_core::CellText shared_;  // all of the file, which cut cells are slices of
  quarn_graph::FileTextLocator locator_;
  quarn_core::CellTextSharer copies_;
};

}  // namespace quarn_engine
