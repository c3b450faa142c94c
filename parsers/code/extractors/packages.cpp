/*
 * Turns a dependency manifest into package nodes, each with an edge from the manifest's file. The
 * last component of the path picks a row of a fixed table, which supplies the ecosystem label and
 * the reader for that format; an unknown name gives an empty result. The reader scans the text for
 * names and hands them to one collector, which drops empty, overlong and repeated ones. Key, array
 * and requirement helpers return views into the text they are given, so that text must outlive
 * their results.
 */
#include "parsers/code/extractors/packages.h"

#include <cstdint>
#include <span>
#include <utility>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::packages {

namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::split_lines;
using quarn_core::trim_ws;
using quarn_core::trim_ws_start;

constexpr std::size_t kMaxNameBytes = 256;

// The packages one manifest declares, as nodes under the manifest: the first declaration of a
// package makes its node and its DEPENDS_ON edge, later ones (in any table) add nothing.
class Dependencies {
 public:
  Dependencies(std::string_view ecosystem, NodeId file_id, RepoId repo) : ecosystem_(ecosystem), out_(file_id, repo) {}

  void add(std::string_view name) {
    // An overlong name is dropped whole, not cut, since a shortened one would name a different
    // package.
    if (name.empty() || name.size() > kMaxNameBytes) return;
    std::string qname = "package:";
    qname += ecosystem_;
    qname += ':';
    qname += name;
    const auto id =
        out_.add_once({.kind = node_kind::PACKAGE_DEP, .name = std::string(name), .qname = std::move(qname)});
    if (id) out_.link(*id, edge_category::DEPENDS_ON);
  }

  template <class Names>
  void add_all(const Names& names) {
    for (std::string_view name : names) add(name);
  }

  NodesEdgesOut take() && { return std::move(out_).take(); }

 private:
  // A view, not a copy: extract_for_path passes a literal from kManifests, and any other source
  // must outlive this object.
  std::string_view ecosystem_;
  OutputBuilder out_;
};

// The first white-space-separated word of a text (empty when there is none).
std::string_view first_word(std::string_view text) {
  const std::vector<std::string_view> words = quarn_core::split_ws(text);
  return words.empty() ? std::string_view() : words.front();
}

// The text before the first `marker` (all of it when there is none).
std::string_view before(std::string_view text, std::string_view marker) { return text.substr(0, text.find(marker)); }

// go.mod: the module paths of `require` directives, single or in a "require (" block.
void read_go_mod(std::string_view text, Dependencies& out) {
  constexpr std::string_view kRequire = "require ";
  bool in_block = false;
  for (std::string_view line : split_lines(text)) {
    // The comment goes first, so that "require ( // tools" still equals "require (" below and a
    // trailing "// indirect" is never read.
    line = trim_ws(before(line, "//"));
    if (line.empty()) continue;
    if (line == ")") {
      in_block = false;
    } else if (line == "require (") {
      in_block = true;
    } else if (in_block) {
      out.add(first_word(line));
    } else if (line.starts_with(kRequire)) {
      // Reached only after the "require (" test, which also starts with this prefix; in the other
      // order "(" would be added as a package. "require mod/a v1.2.0" adds "mod/a".
      out.add(first_word(line.substr(kRequire.size())));
    }
  }
}

// Gemfile: the quoted first argument of every `gem` line, indented ones inside groups included.
void read_gemfile(std::string_view text, Dependencies& out) {
  for (std::string_view line : split_lines(text)) {
    line = trim_ws(before(line, "#"));
    // The length test comes first because it makes line[3] and substr(4) valid. Asking for a blank
    // or tab after "gem" turns away longer words such as "gemspec".
    if (line.size() <= 4 || !line.starts_with("gem") || (line[3] != ' ' && line[3] != '\t')) continue;
    if (auto name = scan::leading_quoted(scan::skip_chars(line.substr(4), " \t"), scan::kStringQuotesRaw)) {
      out.add(*name);
    }
  }
}

// Cargo.toml: the keys of the plain, dev and build dependency tables.
void read_cargo_toml(std::string_view text, Dependencies& out) {
  constexpr std::string_view kTables[] = {"dependencies", "dev-dependencies", "build-dependencies"};
  for (const TomlSection& section : parse_toml_sections(text)) {
    // The keys are views into section.body, which lives as long as the loop's sections; the
    // collector copies each name it keeps.
    if (quarn_core::is_one_of(section.name, kTables)) out.add_all(toml_table_keys(section.body));
  }
}

// pyproject.toml: the requirement arrays of [project] and the keys of poetry's dependency tables
// (without the interpreter's own "python" entry).
void read_pyproject(std::string_view text, Dependencies& out) {
  constexpr std::string_view kPoetryTables[] = {"tool.poetry.dependencies", "tool.poetry.dev-dependencies",
                                                "tool.poetry.group.dev.dependencies"};
  for (const TomlSection& section : parse_toml_sections(text)) {
    if (section.name == "project") {
      for (std::string_view field : {"dependencies", "optional-dependencies"}) {
        const auto requirements = read_toml_array_field(section.body, field);
        // A missing field, or one whose value is not a closed array, does not stop the other field
        // from being read.
        if (!requirements) continue;
        for (std::string_view requirement : *requirements) {
          if (auto name = pep508_package_name(requirement)) out.add(*name);
        }
      }
    } else if (quarn_core::is_one_of(section.name, kPoetryTables)) {
      for (std::string_view key : toml_table_keys(section.body)) {
        if (key != "python") out.add(key);
      }
    }
  }
}

// requirements.txt: one requirement per line; option and include lines ("-r base.txt") are not
// packages.
void read_requirements(std::string_view text, Dependencies& out) {
  for (std::string_view line : split_lines(text)) {
    line = trim_ws(before(line, "#"));
    if (line.empty() || line.starts_with('-')) continue;
    if (auto name = pep508_package_name(line)) out.add(*name);
  }
}

// The keys of every object that follows one of `needles` (quoted JSON keys), needle after needle,
// each object read once; `skipped` names a key that is not a package.
void read_json_objects(std::string_view text, std::span<const std::string_view> needles, std::string_view skipped,
                       Dependencies& out) {
  for (std::string_view needle : needles) {
    // The finders and the matcher are built anew for each needle because the search goes back to
    // the start of the text, while within one needle's pass the positions asked for only grow.
    scan::NextFinder occurrences(text, needle);
    scan::NextFinder open_braces(text, "{");
    scan::BracketMatcher braces(text, scan::kBraces);
    for (std::size_t from = 0;;) {
      const std::size_t at = occurrences.find_from(from);
      if (at == scan::npos) break;
      const std::size_t open = open_braces.find_from(at + needle.size());
      if (open == scan::npos) break;  // no object follows this occurrence or any later one
      const auto close = braces.match_close(open + 1);
      if (!close) {
        // Steps past the unclosed brace so that the loop moves forward and a later object can
        // still be read.
        from = open + 1;
        continue;
      }
      // Passes only the text between the braces, so the object's own keys sit at depth 0. With
      // open at 20 and close at 45, that is 24 bytes from 21.
      for (std::string_view key : extract_top_level_string_keys(text.substr(open + 1, *close - open - 1))) {
        if (key != skipped) out.add(key);
      }
      // Resuming after the closing brace means a needle nested inside this object does not start
      // another read.
      from = *close + 1;
    }
  }
}

void read_package_json(std::string_view text, Dependencies& out) {
  constexpr std::string_view kObjects[] = {"\"dependencies\"", "\"devDependencies\"", "\"peerDependencies\"",
                                           "\"optionalDependencies\""};
  read_json_objects(text, kObjects, {}, out);
}

// The "php" requirement names the interpreter; platform extensions ("ext-json") stay.
void read_composer_json(std::string_view text, Dependencies& out) {
  // The quotes are part of each needle: the closing one keeps "require" from matching at the start
  // of "require-dev".
  constexpr std::string_view kObjects[] = {"\"require\"", "\"require-dev\""};
  read_json_objects(text, kObjects, "php", out);
}

// One supported manifest. The ecosystem becomes part of the qname, so rows that share it, as the
// two "pypi" ones do, give a package the same qname: "package:pypi:flask" from either file.
struct ManifestKind {
  std::string_view file_name;
  std::string_view ecosystem;
  void (*read)(std::string_view text, Dependencies& out);
};

constexpr ManifestKind kManifests[] = {
    {"go.mod", "gomod", read_go_mod},
    {"Gemfile", "rubygems", read_gemfile},
    {"Cargo.toml", "cargo", read_cargo_toml},
    {"package.json", "npm", read_package_json},
    {"composer.json", "composer", read_composer_json},
    {"pyproject.toml", "pypi", read_pyproject},
    {"requirements.txt", "pypi", read_requirements},
};

// Compares the whole file name, case included, so "requirements-dev.txt" finds no row. The result
// points into the static table and is null when nothing matches.
const ManifestKind* manifest_kind(std::string_view path) {
  const std::string_view file_name = quarn_core::after_last_of(path, "/");
  for (const ManifestKind& kind : kManifests) {
    if (kind.file_name == file_name) return &kind;
  }
  return nullptr;
}

// Decides both which table keys are kept and, in read_toml_array_field, whether a match is only
// the tail of a longer key.
constexpr bool is_toml_key_byte(char c) {
  return scan::is_ascii_alpha(c) || scan::is_ascii_digit(c) || c == '-' || c == '.' || c == '_';
}

}  // namespace

// Uses the same lookup as extract_for_path, so a path accepted here has a reader there.
bool is_manifest_path(std::string_view path) { return manifest_kind(path) != nullptr; }

NodesEdgesOut extract_for_path(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo) {
  const ManifestKind* kind = manifest_kind(rel_path);
  if (kind == nullptr) return {};
  Dependencies out(kind->ecosystem, file_id, repo);
  kind->read(text, out);
  return std::move(out).take();
}

// Splits the text into plain [name] tables, copying names and bodies. Lines before the first
// header belong to no section, and a name that appears twice gives two sections.
std::vector<TomlSection> parse_toml_sections(std::string_view text) {
  std::vector<TomlSection> sections;
  bool open = false;  // whether the last element of `sections` still takes lines
  for (std::string_view line : split_lines(text)) {
    const std::string_view start = trim_ws_start(line);
    if (start.starts_with('[')) {
      // Any header line ends the section before it, even one that is then passed over. The lines
      // under "[[bin]]" are therefore dropped instead of joining the preceding table's body.
      open = false;
      if (start.starts_with("[[")) continue;
      const std::size_t close = start.find(']');
      if (close == scan::npos) continue;
      // For "[dependencies]" the bracket is at 13, so the name is the 12 bytes from 1.
      const std::string_view name = trim_ws(start.substr(1, close - 1));
      if (name.empty()) continue;
      sections.push_back({std::string(name), {}});
      open = true;
    } else if (open) {
      sections.back().body += line;
      sections.back().body += '\n';
    }
  }
  return sections;
}

std::vector<std::string_view> toml_table_keys(std::string_view body) {
  std::vector<std::string_view> keys;
  for (std::string_view line : split_lines(body)) {
    line = trim_ws(line);
    if (line.empty() || line.starts_with('#') || line.starts_with('[')) continue;
    // The first '=' ends the key, so the inner ones of serde = { version = "1" } do not matter.
    const std::size_t equals = line.find('=');
    if (equals == scan::npos) continue;
    const std::string_view key = quarn_core::trim_chars(trim_ws(line.substr(0, equals)), "\"'");
    if (key.empty()) continue;
    bool plain = true;
    // One byte outside the key set drops the key altogether.
    for (char c : key) plain = plain && is_toml_key_byte(c);
    if (plain) keys.push_back(key);
  }
  return keys;
}

std::optional<std::vector<std::string_view>> read_toml_array_field(std::string_view body, std::string_view field) {
  std::string pattern(field);
  pattern += " =";
  scan::NextFinder occurrences(body, pattern);
  // A match right after a key byte is the end of a longer key. Looking for "dependencies =", the
  // loop passes over the match inside "optional-dependencies =" and tries the next one.
  std::size_t at = occurrences.find_from(0);
  while (at != scan::npos && at > 0 && is_toml_key_byte(body[at - 1])) at = occurrences.find_from(at + 1);
  if (at == scan::npos) return std::nullopt;

  const std::string_view value = trim_ws_start(body.substr(at + pattern.size()));
  if (value.size() < 2 || value.front() != '[') return std::nullopt;
  // Matching starts just inside the opening bracket, and quoted runs are skipped, so the brackets
  // in "requests[socks]" do not end the array. For ["a", "b"] the close is at 9, leaving 8 inner
  // bytes.
  const auto close = scan::match_close(value, 1, scan::kSquares);
  if (!close) return std::nullopt;

  // Every quoted run between the brackets is an item; a quote that never closes is passed over.
  const std::string_view inner = value.substr(1, *close - 1);
  std::vector<std::string_view> items;
  scan::QuoteFinder quotes(inner, scan::kStringQuotesEscaped);
  for (std::size_t pos = inner.find_first_of("\"'"); pos != scan::npos;) {
    const auto run = quotes.first_from(pos);
    if (run) items.push_back(run->content);
    // Continuing from the end of the run keeps quotes inside an item, as in "a; os_name == 'nt'",
    // from opening items of their own.
    pos = inner.find_first_of("\"'", run ? run->end : pos + 1);
  }
  return items;
}

std::optional<std::string_view> pep508_package_name(std::string_view requirement) {
  // Trimmed first because a space also ends the name: a leading one would leave it empty.
  // "requests[socks]>=2" stops at '[' and gives "requests"; a bare name is returned whole.
  requirement = trim_ws(requirement);
  const std::string_view name = trim_ws(requirement.substr(0, requirement.find_first_of("\t !,;<=>@[~")));
  if (name.empty()) return std::nullopt;
  return name;
}

// Expects the text between an object's braces, without them. From "a": "1", "b": {"c": 2} it
// returns a and b: "1" has no colon after it, and "c" lies at depth 1.
std::vector<std::string_view> extract_top_level_string_keys(std::string_view object_text) {
  std::vector<std::string_view> keys;
  // Signed, so that a stray closer takes the depth below zero instead of wrapping around.
  std::int64_t depth = 0;
  for (std::size_t pos = 0; pos < object_text.size(); ++pos) {
    const char c = object_text[pos];
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == '"' && depth == 0) {
      const std::size_t close = scan::closing_quote(object_text, pos + 1, '"', true);
      // An unclosed string ends the scan, and the keys found before it are still returned.
      if (close == scan::npos) break;
      const std::size_t next = object_text.find_first_not_of(" \t\n", close + 1);
      if (next != scan::npos && object_text[next] == ':') keys.push_back(object_text.substr(pos + 1, close - pos - 1));
      // Jumps over the whole string, so brackets inside a string at this level do not change the
      // depth.
      pos = close;
    }
  }
  return keys;
}

}  // namespace quarn_code_extractors::packages
