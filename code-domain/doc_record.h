#pragma once
// Documentation records: one document's text and where it comes from, read from a markdown file of
// the repository or from one line of a documentation snapshot.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace quarn_code_domain {

enum class DocSourceKind : std::uint8_t { File = 0, Confluence = 1, Notion = 2, Wiki = 3 };

struct DocProvenance {
  DocSourceKind kind = DocSourceKind::File;
  std::optional<std::string> url;
  std::optional<std::string> container;  // the collection at the source that holds the document
  std::optional<std::string> version;

  friend bool operator==(const DocProvenance&, const DocProvenance&) = default;
};

struct DocRecord {
  std::string rel_path;
  std::string text;
  DocProvenance provenance;  // a walked markdown file: kind File and nothing else

  friend bool operator==(const DocRecord&, const DocRecord&) = default;
};

// A record from its JSON form: an object {"rel_path", "text", "provenance"} (other keys ignored,
// a repeated one of these keys fails) or the array of the three values. The error says why it failed.
quarn_core::Result<DocRecord, std::string> doc_record_from_json(const quarn_core::JsonValue& value);

// The same from JSON text (one snapshot line).
quarn_core::Result<DocRecord, std::string> doc_record_from_json_text(std::string_view text);

}  // namespace quarn_code_domain
