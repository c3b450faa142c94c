#include "engine/file_loop.h"

#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "code-domain/library_names.h"
#include "code-domain/node_kind.h"
#include "engine/dispatch.h"
#include "engine/extractors.h"
#include "engine/import_resolvers.h"
#include "engine/language.h"
#include "engine/synthetic.h"
#include "graph/builders.h"

namespace quarn_engine {

namespace {

using quarn_graph::GraphError;
using quarn_graph::Quarn;

constexpr std::string_view kProtoKey = "proto";

bool is_typescript_family(std::string_view key) {
  return key == "typescript" || key == "react" || key == "angular" || key == "vue";
}

bool is_dotted_group(std::string_view key) {
  return key == "java" || key == "rust" || key == "python" || key == "csharp" || key == "elixir" ||
         key == "clojure" || key == "scala" || key == "php";
}

void absorb(FileParse& parse, ExtractorOutput&& output) {
  move_append(parse.nodes, std::move(output.nodes));
  move_append(parse.edges, std::move(output.edges));
  parse.nav.merge(std::move(output.nav));
}

// Per-file state of one loop.
class FileLoop {
 public:
  FileLoop(RepoId repo, std::string_view go_prefix, cache::ParseCache* cache)
      : repo_(repo), go_prefix_(go_prefix), cache_(cache) {}

  void route(const WalkedFile& file) {
    for (const SyntheticKind& kind : synthetic_kinds()) {
      if (kind.matches(file.rel_path)) return scan_synthetic(kind, file);
    }
    const auto language = detect_language(file.rel_path);
    if (!language) return;
    if (*language == kProtoKey) return scan_proto(file);
    if (has_front_end(*language)) scan_code(*language, file);
  }

  // Ends the loop: evicts cache entries of files not kept and reports the counts.
  void finish_cache() {
    if (cache_ == nullptr) return;
    cache_->evicted = cache_->retain_only(kept_);
    cache_->reused = reused_;
    cache_->reparsed = reparsed_;
    std::fprintf(stderr, "[incremental] reused %llu, reparsed %llu, evicted %llu (parse cache)\n",
                 static_cast<unsigned long long>(cache_->reused), static_cast<unsigned long long>(cache_->reparsed),
                 static_cast<unsigned long long>(cache_->evicted));
  }

  RepoGraphs build_graphs() && {
    RepoGraphs out{{}, std::move(errors_)};
    std::vector<FileParse> typescript_family;
    for (auto& [key, parses] : groups_) {
      if (is_typescript_family(key)) {
        move_append(typescript_family, std::move(parses));
        continue;
      }
      auto built = build_group(key, std::move(parses));
      if (built) {
        out.graphs.push_back(std::move(built).value());
      } else {
        out.errors.push_back(key + " graph: " + built.error().text());
      }
    }
    if (!typescript_family.empty()) {
      auto built = quarn_graph::build_typescript(repo_, std::move(typescript_family), resolve_ts_source);
      if (built) {
        out.graphs.push_back(std::move(built).value());
      } else {
        out.errors.push_back("typescript graph: " + built.error().text());
      }
    }
    if (!proto_.empty()) {
      // A failed protocol-buffer graph leaves no line: its files carry only extractor nodes.
      auto built = quarn_graph::build_dotted(repo_, std::move(proto_));
      if (built) out.graphs.push_back(std::move(built).value());
    }
    return out;
  }

 private:
  ScannedFile scanned(const WalkedFile& file, std::string_view language) const {
    return {file.text, file.rel_path, language, module_id(repo_, file.rel_path), repo_};
  }

  void scan_synthetic(const SyntheticKind& kind, const WalkedFile& file) {
    const ScannedFile input = scanned(file, {});
    std::vector<std::vector<Node>> node_lists;
    std::vector<std::vector<Edge>> edge_lists;
    std::vector<CodeNav> navs;
    bool found = false;
    for (const FileExtractor& extractor : kind.extractors) {
      ExtractorOutput output = extractor.run(input);
      found = found || !output.nodes.empty();
      node_lists.push_back(std::move(output.nodes));
      edge_lists.push_back(std::move(output.edges));
      navs.push_back(std::move(output.nav));
    }
    if (!found) return;
    stash_synthetic_parse(kind.group, file.rel_path, input.file_id, repo_, std::move(node_lists),
                          std::move(edge_lists), std::move(navs), groups_);
  }

  void scan_proto(const WalkedFile& file) {
    const ScannedFile input = scanned(file, kProtoKey);
    FileParse parse;
    for (const FileExtractor& extractor : proto_extractors()) {
      ExtractorOutput output = extractor.run(input);
      move_append(parse.nodes, std::move(output.nodes));
      parse.nav.merge(std::move(output.nav));
    }
    proto_.push_back(std::move(parse));
  }

  void scan_code(std::string_view language, const WalkedFile& file) {
    std::uint64_t hash = 0;
    if (cache_ != nullptr) {
      hash = cache::content_hash(file.text);
      if (auto hit = cache_->get(file.rel_path, hash, language)) {
        ++reused_;
        kept_.insert(file.rel_path);
        group(language).push_back(std::move(*hit));
        return;
      }
    }
    UnitOutcome outcome = run_contained(file.rel_path, language, [&] { return parse_and_scan(language, file); });
    if (!outcome.parse) {
      errors_.push_back(std::move(outcome.error_line));
      return;
    }
    ++reparsed_;
    if (cache_ != nullptr) {
      cache_->put(file.rel_path, hash, std::string(language), *outcome.parse);
      kept_.insert(file.rel_path);
    }
    group(language).push_back(std::move(*outcome.parse));
  }

  quarn_core::Result<FileParse, std::string> parse_and_scan(std::string_view language, const WalkedFile& file) const {
    auto parsed = parse_one_with(file.text, file.rel_path, language, repo_, go_prefix_);
    if (!parsed) return parsed;
    FileParse& parse = parsed.value();
    const ScannedFile input = scanned(file, language);
    for (const CodeExtractor& extractor : code_extractors()) {
      if (extractor.applies_to(language)) absorb(parse, extractor.run(input, parse.nav));
    }
    quarn_code_domain::attach_imports_cell(parse, language);
    return parsed;
  }

  std::vector<FileParse>& group(std::string_view key) {
    auto at = groups_.find(key);
    if (at == groups_.end()) at = groups_.emplace(std::string(key), std::vector<FileParse>{}).first;
    return at->second;
  }

  quarn_core::Result<Quarn, GraphError> build_group(std::string_view key, std::vector<FileParse> parses) const {
    if (key == "go") return quarn_graph::build_go(repo_, std::move(parses));
    if (key == "ruby") return quarn_graph::build_ruby(repo_, std::move(parses));
    if (is_dotted_group(key)) return quarn_graph::build_dotted(repo_, std::move(parses));
    return quarn_graph::build_typescript(repo_, std::move(parses), resolve_relative_source);
  }

  RepoId repo_;
  std::string_view go_prefix_;
  cache::ParseCache* cache_;
  LanguageGroups groups_;
  std::vector<FileParse> proto_;
  std::vector<std::string> errors_;
  std::set<std::string, std::less<>> kept_;
  std::uint64_t reused_ = 0;
  std::uint64_t reparsed_ = 0;
};

}  // namespace

NodeId module_id(RepoId repo, std::string_view rel_path) {
  return NodeId::from_parts("code", repo, quarn_code_domain::node_kind::MODULE, path_to_qname(rel_path));
}

UnitOutcome run_contained(std::string_view rel_path, std::string_view language,
                          const std::function<quarn_core::Result<FileParse, std::string>()>& unit) {
  std::string fault;
  try {
    auto result = unit();
    if (result) return {std::move(result).value(), {}};
    return {std::nullopt, std::string(rel_path) + ": " + result.error()};
  } catch (const std::exception& error) {
    fault = error.what();
  } catch (...) {
    fault = "<non-string panic>";
  }
  return {std::nullopt, std::string(rel_path) + ": PANIC (" + std::string(language) + " parser/extractors): " + fault};
}

RepoGraphs build_graphs_for_repo(std::vector<WalkedFile> sources, RepoId repo, std::string_view go_prefix,
                                 cache::ParseCache* cache) {
  FileLoop loop(repo, go_prefix, cache);
  for (WalkedFile& file : sources) {
    loop.route(file);
    std::string().swap(file.text);
  }
  loop.finish_cache();
  return std::move(loop).build_graphs();
}

}  // namespace quarn_engine
