#pragma once
// Where a repository's documentation records come from: its walked markdown files, and the
// documentation snapshot <repo>/.tavo/docs-snapshot/manifest.jsonl, which tools outside the system
// write to bring in pages kept elsewhere (a wiki, a knowledge base), one JSON record per line.
// Neither source fails: what cannot be read contributes no record. A snapshot read failure that may
// pass (an I/O error, not an absent or refused file) is reported, and so is a record whose path could
// send a caller that joins it to the repository's path elsewhere.

#include <string>
#include <string_view>
#include <vector>

#include "code-domain/doc_record.h"
#include "engine/build_error.h"
#include "engine/repo_walk.h"

namespace quarn_engine {

using quarn_code_domain::DocRecord;

// One File record per walked markdown file, in walk order, taking over its path and text.
std::vector<DocRecord> walked_doc_records(std::vector<WalkedFile> documents);

// The documentation snapshot of one repository. The file is read only as a regular file reached
// from the repository root through real directories (no link on the way), and no larger than the
// core reader's cap; a record's rel_path is a name only and never opened.
struct SnapshotDocSource {
  std::string repo_path;  // as the caller of the build gave it

  static SnapshotDocSource for_repo(std::string repo_path) { return {std::move(repo_path)}; }

  // The records of the snapshot's usable lines, in line order; none when the file is missing,
  // unreadable or not UTF-8. A read failure that may pass is added to `errors` under the snapshot's
  // relative path, and so are the records left out for their path, as parse_snapshot adds them.
  std::vector<DocRecord> collect(std::vector<BuildError>* errors = nullptr) &&;
};

// The records of a snapshot's text: one per line that reads as a record, blank lines skipped and
// every other line dropped silently, except a record whose rel_path is not a plain relative path
// inside the repository (absolute, climbing out through "..", or holding a control or
// bidirectional-formatting character): it is left out, with a File error whose path is
// "{snapshot path}:{line number}" and whose message is "record path is not a plain path inside the
// repository".
std::vector<DocRecord> parse_snapshot(std::string_view text, std::vector<BuildError>* errors = nullptr);

}  // namespace quarn_engine
