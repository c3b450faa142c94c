#include "engine/dispatch.h"

#include "engine/language.h"
#include "parsers/code/python/parse_file.h"

namespace quarn_engine {

namespace {

using quarn_code_domain::ParseError;

// Everything any front end takes; each entry passes on the arguments its front end wants.
struct SourceInput {
  std::string_view text;
  std::string_view rel_path;
  std::string_view module_qname;
  std::string_view go_prefix;
  RepoId repo;
};

struct FrontEnd {
  std::string_view language;
  Result<FileParse, ParseError> (*parse)(const SourceInput& input);
};

// One entry per language key; a key without an entry is detected but not parsed.
constexpr FrontEnd kFrontEnds[] = {
    {"python",
     [](const SourceInput& in) {
       return quarn_parser_python::parse_file(in.text, in.rel_path, in.module_qname, in.repo);
     }},
};

const FrontEnd* find_front_end(std::string_view language) {
  for (const FrontEnd& front_end : kFrontEnds) {
    if (front_end.language == language) return &front_end;
  }
  return nullptr;
}

}  // namespace

bool has_front_end(std::string_view language) { return find_front_end(language) != nullptr; }

Result<FileParse, std::string> parse_one_with(std::string_view source, std::string_view rel_path,
                                              std::string_view language, RepoId repo,
                                              std::string_view go_prefix) {
  const FrontEnd* front_end = find_front_end(language);
  if (front_end == nullptr) return quarn_core::Err("unsupported language: " + std::string(language));
  const std::string module_qname = path_to_qname(rel_path);
  auto parsed = front_end->parse({source, rel_path, module_qname, go_prefix, repo});
  if (!parsed) return quarn_core::Err(parsed.error().text());
  return std::move(parsed).value();
}

Result<FileParse, std::string> parse_one(std::string_view source, std::string_view path,
                                         std::string_view language, RepoId repo) {
  return parse_one_with(source, path, language, repo, {});
}

}  // namespace quarn_engine
