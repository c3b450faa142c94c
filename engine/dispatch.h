#pragma once
// Front-end dispatch: the one place that hands a file to the language front end its key names (the
// language registry's row of the key).

#include <memory>
#include <string>
#include <string_view>

#include "code-domain/file_parse.h"
#include "core/ids.h"
#include "core/result.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_engine {

using quarn_code_domain::FileParse;
using quarn_core::RepoId;
using quarn_core::Result;

// True when `language` names a front end this build has. Files of other detected languages are
// passed over by the build until their front end exists.
bool has_front_end(std::string_view language);

// Runs the front end named by `language` (exact, case-sensitive) on one file, with the module
// qualified name derived from `rel_path` and the grammar the registry chooses by its extension. Nothing else runs: no framework extractors, no IMPORTS
// cells. Fails with "unsupported language: <key>" or the front end's error text.
// `source_buffer`, when given, is the buffer `source` views: the CODE cells are then slices of it
// instead of copies. `comments`, when given, receives the comments of the file's tree.
Result<FileParse, std::string> parse_one_with(std::string_view source, std::string_view rel_path,
                                              std::string_view language, RepoId repo,
                                              std::string_view go_prefix,
                                              std::shared_ptr<const std::string> source_buffer = nullptr,
                                              quarn_kit::CommentRequest* comments = nullptr);

// parse_one_with with no Go module prefix: the single-file parse the Python module exposes.
Result<FileParse, std::string> parse_one(std::string_view source, std::string_view path,
                                         std::string_view language, RepoId repo);

}  // namespace quarn_engine
