#include "engine/doc_sources.h"

#include <utility>

#include "core/file_io.h"
#include "core/text.h"

namespace quarn_engine {

std::vector<DocRecord> walked_doc_records(std::vector<WalkedFile> documents) {
  std::vector<DocRecord> records;
  records.reserve(documents.size());
  for (WalkedFile& document : documents) {
    records.push_back(DocRecord{std::move(document.rel_path), *document.text, {}});
    document.text.reset();
  }
  return records;
}

std::vector<DocRecord> SnapshotDocSource::collect(std::vector<std::string>* read_errors) && {
  auto text = quarn_core::read_regular_file_below(repo_path, {".tavo", "docs-snapshot", "manifest.jsonl"});
  if (!text) {
    if (read_errors != nullptr && !text.error().lasts()) read_errors->push_back(std::move(text.error().text));
    return {};
  }
  if (!quarn_core::is_valid_utf8(*text)) return {};
  return parse_snapshot(*text);
}

std::vector<DocRecord> parse_snapshot(std::string_view text) {
  std::vector<DocRecord> records;
  for (std::string_view line : quarn_core::split_lines(text)) {
    if (quarn_core::trim_ws(line).empty()) continue;
    if (auto record = quarn_code_domain::doc_record_from_json_text(line)) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace quarn_engine
