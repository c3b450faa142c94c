#include "engine/file_loop.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "code-domain/library_names.h"
#include "code-domain/node_kind.h"
#include "core/file_io.h"
#include "core/memory.h"
#include "core/text.h"
#include "engine/dispatch.h"
#include "engine/extractors.h"
#include "engine/file_paths.h"
#include "engine/language_registry.h"
#include "engine/synthetic.h"
#include "graph/builders.h"
#include "parsers/code/common/runtime_memory.h"
#include "parsers/code/common/scan/markers.h"

namespace quarn_engine {

namespace {

using quarn_graph::GraphError;
using quarn_graph::Quarn;

// The graph of one group by the builder its row names.
quarn_core::Result<Quarn, GraphError> build_group(const LanguageRow& row, RepoId repo, std::vector<FileParse> parses) {
  switch (row.builder) {
    case GraphBuilder::Dotted:
      return quarn_graph::build_dotted(repo, std::move(parses));
    case GraphBuilder::Python:
      return quarn_graph::build_python(repo, std::move(parses));
    case GraphBuilder::Php:
      return quarn_graph::build_php(repo, std::move(parses));
    case GraphBuilder::Rust:
      return quarn_graph::build_rust(repo, std::move(parses));
    case GraphBuilder::Clojure:
      return quarn_graph::build_clojure(repo, std::move(parses));
    case GraphBuilder::Go:
      return quarn_graph::build_go(repo, std::move(parses));
    case GraphBuilder::Ruby:
      return quarn_graph::build_ruby(repo, std::move(parses));
    case GraphBuilder::ByPath:
      break;
  }
  return quarn_graph::build_typescript(repo, std::move(parses), row.resolve_imports);
}

template <class T>
std::vector<T> single(T&& value) {
  std::vector<T> one;
  one.push_back(std::move(value));
  return one;
}

// Where a walked file goes: to an extractor kind of its own, or to its language's row (a front end or
// a schema reader); neither for a file nothing reads.
struct FileRoute {
  const SyntheticKind* synthetic = nullptr;
  const LanguageRow* row = nullptr;

  static FileRoute of(std::string_view rel_path) {
    for (const SyntheticKind& kind : synthetic_kinds()) {
      if (kind.matches(rel_path)) return {&kind, nullptr};
    }
    const auto language = detect_language(rel_path);
    return {nullptr, language ? find_language(*language) : nullptr};
  }
  bool is_schema() const { return row != nullptr && row->role == FileRole::Schema; }
  bool is_code() const { return row != nullptr && !is_schema() && row->front_end != nullptr; }
};

// What a code file's text was when the walk read it.
struct TextMark {
  std::size_t size = 0;
  std::uint64_t hash = 0;
};

// Per-file state of one loop.
class FileLoop {
 public:
  FileLoop(std::string_view root, RepoId repo, std::string_view go_prefix, cache::ParseCache* cache)
      : root_(root), files_below_root_(root), repo_(repo), go_prefix_(go_prefix), cache_(cache) {}

  // Marks a code file's text and lets go of it when it can be read again: the parser's tree of the
  // largest file, made first, would otherwise sit on top of every file's text. A file the walk left
  // unread has no mark.
  std::optional<TextMark> set_aside(WalkedFile& file) const {
    if (file.text == nullptr) return std::nullopt;
    const TextMark mark{file.text->size(), cache::content_hash(*file.text)};
    if (!root_.empty() && !file.below_root.empty()) file.text.reset();
    return mark;
  }

  // Takes a code file's parse from the cache or makes it; nothing for a file left out. Any order will
  // do: route files the outcomes in walk order. The text is released with the parse's last cell.
  std::optional<UnitOutcome> parse_code(const LanguageRow& row, WalkedFile& file, std::optional<TextMark> mark) {
    const std::string_view language = row.key;
    if (cache_ != nullptr && mark) {
      if (auto hit = cache_->take(file.rel_path, mark->hash, language)) {
        ++reused_;
        kept_.insert(file.rel_path);
        return UnitOutcome(std::move(*hit));
      }
    }
    std::shared_ptr<const std::string> text = std::move(file.text);
    if (text == nullptr) {
      std::optional<BuildError> error;
      text = read_now(file, mark, error);
      if (text == nullptr) {
        if (!error) return std::nullopt;
        return UnitOutcome(quarn_core::Err(std::move(*error)));
      }
    }
    UnitOutcome outcome = run_contained(file.rel_path, language, [&] {
      return parse_and_scan(row, text, file.rel_path, repo_, go_prefix_);
    });
    if (!outcome.ok()) return outcome;
    ++reparsed_;
    if (cache_ != nullptr) {
      cache_->put(file.rel_path, mark->hash, std::string(language), outcome.value());
      kept_.insert(file.rel_path);
    }
    return outcome;
  }

  // Files one walked file by its route; a code file with the outcome parse_code gave it.
  void route(WalkedFile& file, const FileRoute& route, std::optional<UnitOutcome>& code) {
    if (file.text == nullptr && !route.is_code()) return;  // none such comes unread
    if (route.synthetic != nullptr) return scan_synthetic(*route.synthetic, file);
    if (route.is_schema()) return scan_proto(*route.row, file);
    if (!code) return;
    if (code->ok()) {
      group(route.row->key).push_back(std::move(code->value()));
    } else {
      leave_out(std::move(code->error()));
    }
  }

  // Ends the loop: evicts cache entries of files not kept and reports the counts.
  void finish_cache() {
    if (cache_ == nullptr) return;
    cache_->end_puts();
    cache_->evicted = cache_->retain_only(kept_);
    cache_->reused = reused_;
    cache_->reparsed = reparsed_;
    cache::ParseCache::report_counts(cache_->reused, cache_->reparsed, cache_->evicted);
  }

  // One graph per group in byte order of the key; then each shared group (the TypeScript family),
  // its members' parses in byte order of their keys; then the protocol-buffer graph.
  RepoGraphs build_graphs() && {
    RepoGraphs out{{}, std::move(errors_), changed_since_walk_, left_out_files_};
    LanguageGroups shared;
    for (auto& [key, parses] : groups_) {
      const LanguageRow& row = *find_language(key);
      if (row.group.empty()) {
        add_graph(out, key, row, std::move(parses));
      } else {
        move_append(shared[std::string(row.group)], std::move(parses));
      }
    }
    for (auto& [group, parses] : shared) add_graph(out, group, *find_language(group), std::move(parses));
    if (proto_row_ != nullptr) {
      // A failed protocol-buffer graph leaves no line: its files carry only extractor nodes.
      auto built = build_group(*proto_row_, repo_, std::move(proto_));
      if (built) out.graphs.push_back(std::move(built).value());
    }
    return out;
  }

 private:
  // The text of a code file that set_aside let go of (`mark` that of the text the walk read) or the
  // walk left unread (no mark), read now, with `mark` made that of the text read. No directory below
  // the root is reached through a link, so the file read lies inside the repository whatever changed
  // since the walk. Null for a file left out, with `error` set when the failure may pass; a file
  // the walk read and would now leave out (gone, a link, no longer UTF-8) or that changed since sets
  // changed_since_walk_.
  std::shared_ptr<const std::string> read_now(const WalkedFile& file, std::optional<TextMark>& mark,
                                              std::optional<BuildError>& error) {
    const bool walk_read_it = mark.has_value();
    const std::vector<std::string_view> parts = quarn_core::split_on(file.below_root, '/');
    auto text = files_below_root_.read(parts, kMaxSourceBytes);
    if (!text) {
      if (text.error().lasts()) {
        changed_since_walk_ |= walk_read_it;
      } else {
        const std::string again = std::string("read again failed: ") + std::strerror(text.error().code);
        error = walk_read_it ? BuildError::unread(file.rel_path, again)
                             : BuildError::unread_below(file.rel_path, file.below_root, text.error());
      }
      return nullptr;
    }
    if (!quarn_core::is_valid_utf8(*text)) {
      changed_since_walk_ |= walk_read_it;
      return nullptr;
    }
    const TextMark now{text->size(), cache::content_hash(*text)};
    if (walk_read_it && (now.size != mark->size || now.hash != mark->hash)) changed_since_walk_ = true;
    mark = now;
    return std::make_shared<const std::string>(std::move(*text));
  }

  void leave_out(BuildError error) {
    errors_.push_back(std::move(error));
    left_out_files_ = true;
  }

  ScannedFile scanned(const WalkedFile& file, std::string_view language) const {
    return {*file.text, file.rel_path, language, module_id(repo_, file.rel_path), repo_};
  }

  // A file that none of its extractors finds anything in leaves no trace.
  void scan_synthetic(const SyntheticKind& kind, const WalkedFile& file) {
    const ScannedFile input = scanned(file, {});
    UnitOutcome outcome = scan_only_file(input, kind.extractors, kind.group);
    if (!outcome.ok()) return leave_out(std::move(outcome.error()));
    FileParse& found = outcome.value();
    if (found.nodes.empty()) return;
    stash_synthetic_parse(kind.group, file.rel_path, input.file_id, repo_, single(std::move(found.nodes)),
                          single(std::move(found.edges)), single(std::move(found.nav)), groups_);
  }

  void scan_proto(const LanguageRow& row, const WalkedFile& file) {
    proto_row_ = &row;
    UnitOutcome outcome = scan_only_file(scanned(file, row.key), proto_extractors(), row.key);
    if (outcome.ok()) {
      proto_.push_back(std::move(outcome.value()));
    } else {
      leave_out(std::move(outcome.error()));
    }
  }

  std::vector<FileParse>& group(std::string_view key) {
    auto at = groups_.find(key);
    if (at == groups_.end()) at = groups_.emplace(std::string(key), std::vector<FileParse>{}).first;
    return at->second;
  }

  void add_graph(RepoGraphs& out, std::string_view group, const LanguageRow& row, std::vector<FileParse> parses) const {
    auto built = build_group(row, repo_, std::move(parses));
    if (built) {
      out.graphs.push_back(std::move(built).value());
    } else {
      out.errors.push_back(BuildError::graph(group, built.error().text()));
    }
  }

  std::string_view root_;
  quarn_core::FilesBelow files_below_root_;
  RepoId repo_;
  std::string_view go_prefix_;
  cache::ParseCache* cache_;
  LanguageGroups groups_;
  std::vector<FileParse> proto_;
  const LanguageRow* proto_row_ = nullptr;  // set by the first protocol-buffer file
  std::vector<BuildError> errors_;
  bool changed_since_walk_ = false;
  bool left_out_files_ = false;
  std::set<std::string, std::less<>> kept_;
  std::uint64_t reused_ = 0;
  std::uint64_t reparsed_ = 0;
};

}  // namespace

bool is_front_end_path(std::string_view rel_path) { return FileRoute::of(rel_path).is_code(); }

NodeId module_id(RepoId repo, std::string_view rel_path) {
  return NodeId::from_parts("code", repo, quarn_code_domain::node_kind::MODULE, path_to_qname(rel_path));
}

quarn_core::Result<FileParse, std::string> parse_and_scan(const LanguageRow& row,
                                                          const std::shared_ptr<const std::string>& text,
                                                          std::string_view rel_path, RepoId repo,
                                                          std::string_view go_prefix) {
  const ScannedFile file{*text, rel_path, row.key, module_id(repo, rel_path), repo};
  const quarn_scan::TextTriples triples(file.text);  // lets the extractors pass over absent markers
  WholeTextFindings whole_text = find_in_whole_text(file);
  quarn_kit::CommentRequest comments{row.comment_openers, {}};
  auto parsed = parse_one_with(*text, rel_path, row.key, repo, go_prefix, text, whole_text.any() ? &comments : nullptr);
  if (!parsed) return parsed;
  FileParse& parse = parsed.value();
  run_code_extractors(file, parse, comments.found, &whole_text);
  quarn_code_domain::attach_imports_cell(parse, row.library_rule);
  // The parse waits for its group's graph build with every other file's: its lists keep no spare room.
  parse.nodes.shrink_to_fit();
  parse.edges.shrink_to_fit();
  parse.calls.shrink_to_fit();
  parse.imports.shrink_to_fit();
  parse.unresolved.shrink_to_fit();
  parse.nav.shrink_to_fit();
  return parsed;
}

UnitOutcome run_contained(std::string_view rel_path, std::string_view language,
                          const std::function<quarn_core::Result<FileParse, std::string>()>& unit) {
  std::string fault;
  try {
    auto result = unit();
    if (result) return std::move(result).value();
    return quarn_core::Err(BuildError::file(std::string(rel_path), std::move(result.error())));
  } catch (const std::exception& error) {
    fault = error.what();
  } catch (...) {
    fault = "<non-string panic>";
  }
  return quarn_core::Err(BuildError::panic(std::string(rel_path), language, std::move(fault)));
}

UnitOutcome scan_only_file(const ScannedFile& file, std::span<const FileExtractor> extractors, std::string_view kind) {
  return run_contained(file.rel_path, kind, [&]() -> quarn_core::Result<FileParse, std::string> {
    FileParse parse;
    for (const FileExtractor& extractor : extractors) absorb(parse, extractor.run(file));
    return parse;
  });
}

RepoGraphs build_graphs_for_repo(std::vector<WalkedFile> sources, std::string_view root, RepoId repo,
                                 std::string_view go_prefix, cache::ParseCache* cache) {
  FileLoop loop(root, repo, go_prefix, cache);
  // Code files are parsed largest first: the parser's tree of a file takes tens of times its size,
  // and a large file's tree, made before the other files' parses pile up, no longer tops them.
  std::vector<FileRoute> routes;
  std::vector<std::size_t> by_size;
  routes.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    routes.push_back(FileRoute::of(sources[i].rel_path));
    if (routes.back().is_code()) by_size.push_back(i);
  }
  const auto size_of = [&sources](std::size_t i) {
    return sources[i].text != nullptr ? sources[i].text->size() : sources[i].size;
  };
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&size_of](std::size_t a, std::size_t b) { return size_of(a) > size_of(b); });
  std::vector<std::optional<TextMark>> marks(sources.size());
  for (std::size_t i : by_size) marks[i] = loop.set_aside(sources[i]);
  // The texts set aside go back to the system, not only to the heap: the parser's blocks come from
  // pools mapped apart, so the largest file's tree, parsed first, would otherwise come on top of them
  // (an incremental build reads every text before the loop).
  quarn_core::give_back_freed_memory();
  std::vector<std::optional<UnitOutcome>> code(sources.size());
  for (std::size_t i : by_size) code[i] = loop.parse_code(*routes[i].row, sources[i], marks[i]);
  quarn_ts::hand_back_kept_blocks();  // every tree is gone: so are the slabs kept for a next one
  for (std::size_t i = 0; i < sources.size(); ++i) {
    loop.route(sources[i], routes[i], code[i]);
    sources[i].text.reset();
  }
  loop.finish_cache();
  return std::move(loop).build_graphs();
}

}  // namespace quarn_engine
