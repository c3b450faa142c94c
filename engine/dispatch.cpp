/*
 * Looks a language key up in the registry and runs that row's front end on one file, returning
 * failures as error text. The support query and the parse share one lookup, so they agree on which
 * languages can be parsed.
 */
#include "engine/dispatch.h"

#include "engine/file_paths.h"
#include "engine/language_registry.h"
#include "parsers/code/common/runtime_memory.h"

namespace quarn_engine {

namespace {

// The row whose front end parses files of `language`; null when there is none.
const LanguageRow* front_end_row(std::string_view language) {
  const LanguageRow* row = find_language(language);
  // A registered language without a front end counts as absent, so parse_one_with reports it as
  // unsupported instead of calling a null front end.
  return row != nullptr && row->front_end != nullptr ? row : nullptr;
}

}  // namespace

bool has_front_end(std::string_view language) { return front_end_row(language) != nullptr; }

Result<FileParse, std::string> parse_one_with(std::string_view source, std::string_view rel_path,
                                              std::string_view language, RepoId repo,
                                              std::string_view go_prefix,
                                              std::shared_ptr<const std::string> source_buffer,
                                              quarn_kit::CommentRequest* comments) {
  const LanguageRow* row = front_end_row(language);
  if (row == nullptr) return quarn_core::Err("unsupported language: " + std::string(language));
  const std::string module_qname = path_to_qname(rel_path);
  try {
    auto parsed = row->front_end({source, rel_path, module_qname, go_prefix, repo, grammar_for(*row, rel_path),
                                  std::move(source_buffer), comments});
    if (!parsed) return quarn_core::Err(parsed.error().text());
    return std::move(parsed).value();
  } catch (const quarn_kit::RecordsPastBudget&) {
    // Running past the records budget arrives as an exception; it becomes an ordinary error result
    // here, while other exceptions go on to the caller.
    return quarn_core::Err(quarn_ts::ParseError::records_past_budget().text());
  }
}

Result<FileParse, std::string> parse_one(std::string_view source, std::string_view path,
                                         std::string_view language, RepoId repo) {
  // Held in a local so that the blocks are handed back after a failed parse too.
  auto parsed = parse_one_with(source, path, language, repo, {});
  quarn_ts::hand_back_kept_blocks();  // the tree is gone, and another parse may never come
  return parsed;
}

}  // namespace quarn_engine
