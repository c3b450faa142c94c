#include "engine/doc_sources.h"

#include <algorithm>
#include <utility>

#include "core/file_io.h"
#include "core/text.h"

namespace quarn_engine {

namespace {

constexpr std::string_view kSnapshotPath = ".tavo/docs-snapshot/manifest.jsonl";

// C0 and C1 controls, DEL, and the characters that reorder how text around them is shown (marks,
// embeddings, overrides, isolates): a path holding one may read as another path than it is.
bool is_hidden_or_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether a record's path names something inside the repository when joined to its path: relative,
// never climbing above the root through "..", and free of controls and bidirectional formatting.
// Both '/' and '\' separate, as they do in module names.
bool is_plain_path_inside(std::string_view path) {
  if (!quarn_core::is_valid_utf8(path) || path.starts_with('/') || path.starts_with('\\')) return false;
  std::size_t pos = 0;
  char32_t c = 0;
  while (quarn_core::next_code_point(path, pos, c)) {
    if (is_hidden_or_control(c)) return false;
  }
  std::size_t depth = 0;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

std::vector<DocRecord> walked_doc_records(std::vector<WalkedFile> documents) {
  std::vector<DocRecord> records;
  records.reserve(documents.size());
  for (WalkedFile& document : documents) {
    records.push_back(DocRecord{std::move(document.rel_path), *document.text, {}});
    document.text.reset();
  }
  return records;
}

std::vector<DocRecord> SnapshotDocSource::collect(std::vector<BuildError>* errors) && {
  auto text = quarn_core::read_regular_file_below(repo_path, {".tavo", "docs-snapshot", "manifest.jsonl"});
  if (!text) {
    if (errors != nullptr && !text.error().lasts()) {
      errors->push_back(BuildError::unread_below(std::string(kSnapshotPath), kSnapshotPath, text.error()));
    }
    return {};
  }
  if (!quarn_core::is_valid_utf8(*text)) return {};
  return parse_snapshot(*text, errors);
}

std::vector<DocRecord> parse_snapshot(std::string_view text, std::vector<BuildError>* errors) {
  std::vector<DocRecord> records;
  const std::vector<std::string_view> lines = quarn_core::split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (quarn_core::trim_ws(lines[i]).empty()) continue;
    auto record = quarn_code_domain::doc_record_from_json_text(lines[i]);
    if (!record) continue;
    if (!is_plain_path_inside(record->rel_path)) {
      if (errors != nullptr) {
        errors->push_back(BuildError::file(std::string(kSnapshotPath) + ":" + std::to_string(i + 1),
                                           "record path is not a plain path inside the repository"));
      }
      continue;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace quarn_engine
