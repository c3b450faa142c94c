/*
 * Collects names of environment variables from source code, dotenv files, YAML and Dockerfiles,
 * and links each to its file as read or defined. Each extractor only gathers candidate keys,
 * loosely and with repeats, into a vector of views on the text. All of them finish in build_nodes,
 * which alone decides what a valid key is and keeps one node per key. The order of the candidates
 * is therefore the order of the nodes.
 */
#include "parsers/code/extractors/config.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::config {

namespace {

namespace edge_category = quarn_code_domain::edge_category;
using quarn_core::trim_ws;
using scan::npos;

constexpr std::size_t kMaxKeyBytes = 128;

// The empty test must come before front(), which needs at least one byte. A leading digit, as in
// 2FA_KEY, rules the key out.
bool is_valid_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes || scan::is_ascii_digit(key.front())) return false;
  for (char c : key) {
    if (!scan::is_word_byte(c)) return false;
  }
  return true;
}

// Quoted reads a string after a call or subscript, as in getenv("PORT"); Identifier reads the bare
// word after a property access, as in process.env.PORT.
enum class Capture { Quoted, Identifier };

struct ReadMarker {
  std::string_view marker;
  Capture capture;
};

// Run in this order. Some markers lie inside others (getenv( in os.getenv(), so one read may be
// found twice; the earlier run fixes the key's place.
constexpr ReadMarker kReadMarkers[] = {
    {"os.environ[", Capture::Quoted},       {"os.environ.get(", Capture::Quoted},
    {"os.getenv(", Capture::Quoted},        {"environ[", Capture::Quoted},
    {"environ.get(", Capture::Quoted},      {"getenv(", Capture::Quoted},
    {"process.env.", Capture::Identifier},  {"import.meta.env.", Capture::Identifier},
    {"process.env[", Capture::Quoted},      {"import.meta.env[", Capture::Quoted},
    {"std::env::var(", Capture::Quoted},    {"env::var(", Capture::Quoted},
    {"os.Getenv(", Capture::Quoted},        {"os.LookupEnv(", Capture::Quoted},
    {"ENV[", Capture::Quoted},              {"ENV.fetch(", Capture::Quoted},
    {"ENV.fetch!(", Capture::Quoted},       {"System.getenv(", Capture::Quoted},
    {"getenv(", Capture::Quoted},           {"$_ENV[", Capture::Quoted},
    {"$_SERVER[", Capture::Quoted},
};

// The run of letters, digits and '_' right after each occurrence of `marker`, when not empty.
void capture_identifiers(std::string_view text, std::string_view marker, const std::vector<std::size_t>& occurrences,
                         std::vector<std::string_view>& keys) {
  for (std::size_t at : occurrences) {
    const std::string_view run = scan::word_prefix(text.substr(at + marker.size()));
    if (!run.empty()) keys.push_back(run);
  }
}

// Whether an operator extends the literal that ends at `end`: `getenv('SYMPY_' + key)`, `"APP_%s" % name`
// and PHP's `'APP_' . $key` read a key built at run time, of which the literal is only the start.
bool extended_by_operator(std::string_view text, std::size_t end) {
  // The end is clamped because substr throws when it starts past the text.
  const std::string_view rest = scan::skip_chars(text.substr(std::min(end, text.size())), " \t");
  // Only an operator next to the literal counts: in `getenv("A") + x` the parenthesis comes first,
  // so A is kept.
  return !rest.empty() && (rest[0] == '+' || rest[0] == '%' || rest[0] == '.');
}

// How a quoted key ends: anywhere (capture_first_string_arg), or only where no operator extends it.
enum class Extended : bool { Kept, Skipped };

// The quoted first argument after each occurrence of `marker`.
void capture_strings(std::string_view text, std::string_view marker, const std::vector<std::size_t>& occurrences,
                     Extended extended, std::vector<std::string_view>& strings) {
  // One finder serves all occurrences of the marker, so a quote that never closes is not searched
  // for again from each of them.
  scan::QuoteFinder quotes(text, scan::kQuotesEscaped);
  for (std::size_t at : occurrences) {
    const std::size_t start = at + marker.size();
    // Only blanks and tabs are skipped, so an argument on the next line is not captured. When
    // nothing follows, npos is brought down to the text's size for the test below.
    const std::size_t open = std::min(text.find_first_not_of(" \t", start), text.size());
    if (open == text.size() || scan::kQuoteChars.find(text[open]) == npos) continue;
    const std::optional<scan::QuotedRun> run = quotes.first_from(open);
    if (!run || (extended == Extended::Skipped && extended_by_operator(text, run->end))) continue;
    strings.push_back(run->content);
  }
}

std::size_t indent_of(std::string_view line) { return line.size() - quarn_core::trim_ws_start(line).size(); }

// `- name: KEY` lines (at any depth) inside blocks opened by an `env:` line.
void env_block_names(const std::vector<std::string_view>& lines, std::vector<std::string_view>& keys) {
  bool in_block = false;
  std::size_t block_indent = 0;
  for (std::string_view line : lines) {
    const std::string_view trimmed = trim_ws(line);
    const std::string_view rest = trimmed.starts_with("- ") ? trimmed.substr(2) : trimmed;
    // The line must also end in the colon, so `env: production` opens nothing, while `- env:`
    // does.
    if (trimmed.size() >= 2 && rest.starts_with("env:") && rest.ends_with(':')) {
      in_block = true;
      // An `env:` line inside an open block starts over with its own indentation.
      block_indent = indent_of(line);
      continue;
    }
    // A list entry keeps the block open at any indentation, since YAML lets a list stand level
    // with its key. With `env:` at column 4, `- name: A` at column 4 is still inside, and `image:
    // x` at column 4 closes the block.
    in_block = in_block && (trimmed.empty() || indent_of(line) > block_indent || trimmed.starts_with('-'));
    if (!in_block || !rest.starts_with("name:")) continue;
    // Quotes around the value are removed, so `name: "DB_URL"` gives DB_URL.
    const std::string_view value = quarn_core::trim_chars(trim_ws(rest.substr(5)), "\"'");
    if (!value.empty()) keys.push_back(value);
  }
}

// The entries of blocks opened by an `environment:` line: `- KEY=value` or `- KEY` list entries, or
// `KEY: value` map entries until the block's first list entry.
void environment_block_keys(const std::vector<std::string_view>& lines, std::vector<std::string_view>& keys) {
  bool in_block = false;
  bool list_style = false;
  std::size_t block_indent = 0;
  for (std::string_view line : lines) {
    const std::string_view trimmed = trim_ws(line);
    if (trimmed == "environment:") {
      in_block = true;
      list_style = false;
      block_indent = indent_of(line);
      continue;
    }
    // Blank lines are passed over before the indentation is compared; otherwise an empty line,
    // with indentation 0, would close the block.
    if (!in_block || trimmed.empty()) continue;
    if (indent_of(line) <= block_indent) {
      in_block = false;
      continue;
    }
    std::string_view key;
    if (trimmed.starts_with("- ")) {
      const std::string_view entry = trimmed.substr(2);
      // Without a '=' find returns npos and substr takes the whole entry, so `- KEY` and `-
      // KEY=value` both give KEY.
      key = trim_ws(entry.substr(0, entry.find('=')));
      // From here on, lines with a colon are no longer taken for map entries, so `x: 1` below a
      // list entry gives no key.
      list_style = true;
    } else if (!list_style && trimmed.find(':') != npos) {
      key = trim_ws(trimmed.substr(0, trimmed.find(':')));
    }
    if (!key.empty()) keys.push_back(key);
  }
}

constexpr std::string_view kAsciiSpace = " \t\n\f\r";

// The keys of `A=1 B="two words" C=3`, up to the first piece that is not such a pair.
void env_pairs(std::string_view rest, std::vector<std::string_view>& keys) {
  std::size_t pos = 0;
  // A round either returns or moves past a '=', so the loop must end.
  while (true) {
    pos = std::min(rest.find_first_not_of(kAsciiSpace, pos), rest.size());
    const std::string_view key = scan::word_prefix(rest.substr(pos));
    // The word is kept before the '=' is looked for. Thus `ENV OPTS -x=1`, which comes here
    // because of the '=' in its value, still gives OPTS and then stops at the blank.
    if (!key.empty()) keys.push_back(key);
    pos += key.size();
    if (pos >= rest.size() || rest[pos] != '=') return;
    ++pos;
    if (pos < rest.size() && (rest[pos] == '"' || rest[pos] == '\'')) {
      const std::size_t close = scan::closing_quote(rest, pos + 1, rest[pos], true);
      // An unclosed quote ends the scan, since the start of the next pair can't be told. The key
      // before it has already been kept.
      if (close == npos) return;
      pos = close + 1;
    } else {
      pos = rest.find_first_of(kAsciiSpace, pos);
      if (pos == npos) return;
    }
  }
}

}  // namespace

NodesEdgesOut build_nodes(const std::vector<std::string_view>& keys, bool defines, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  const auto category = defines ? edge_category::DEFINES_CONFIG : edge_category::READS_CONFIG;
  for (std::string_view key : keys) {
    // The extractors pass on whatever they cut out, such as a comment line of YAML taken for a map
    // key or an empty string, and this test drops it.
    if (!is_valid_key(key)) continue;
    std::string qname = "config:env:";
    qname += key;
    // An id comes back only for a key that is new to this builder, so three reads of PORT give one
    // node config:env:PORT and one link.
    if (auto id = out.add_once({.kind = quarn_code_domain::node_kind::CONFIG_KEY,
                                .name = std::string(key),
                                .qname = std::move(qname)})) {
      out.link(*id, category);
    }
  }
  return std::move(out).take();
}

std::vector<std::string_view> capture_first_string_arg(std::string_view text, std::string_view marker) {
  std::vector<std::string_view> strings;
  // An empty marker would be found at every position with a step of 0, and the loop below would
  // never end.
  if (marker.empty()) return strings;
  std::vector<std::size_t> occurrences;
  for (std::size_t at = text.find(marker); at != npos; at = text.find(marker, at + marker.size())) {
    occurrences.push_back(at);
  }
  // Kept means that `'APP_' + name` still gives APP_, which extract_config_reads leaves out.
  capture_strings(text, marker, occurrences, Extended::Kept, strings);
  return strings;
}

NodesEdgesOut extract_config_reads(std::string_view source, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kReadMarkers, &ReadMarker::marker);
  const std::vector<std::vector<std::size_t>> occurrences = kMarkerSet.all_occurrences(source);
  std::vector<std::string_view> keys;
  // Keys are gathered marker by marker, not in text order: with ENV["A"] above os.getenv("B"), B
  // comes first because its marker stands earlier in the table.
  for (std::size_t i = 0; i < std::size(kReadMarkers); ++i) {
    const auto& [marker, capture] = kReadMarkers[i];
    const std::vector<std::size_t> reads = scan::non_overlapping(occurrences[i], marker.size());
    if (capture == Capture::Identifier) {
      capture_identifiers(source, marker, reads, keys);
    } else {
      capture_strings(source, marker, reads, Extended::Skipped, keys);
    }
  }
  return build_nodes(keys, false, file_id, repo);
}

NodesEdgesOut extract_dotenv_defs(std::string_view text, NodeId file_id, RepoId repo) {
  std::vector<std::string_view> keys;
  for (std::string_view raw : quarn_core::split_lines(text)) {
    std::string_view line = trim_ws(raw);
    if (line.empty() || line.starts_with('#')) continue;
    // The seven bytes are the length of "export ", so `export PORT=80` gives PORT.
    if (line.starts_with("export ")) line.remove_prefix(7);
    const std::size_t equals = line.find('=');
    if (equals == npos) continue;
    // The cut is at the first '=', so any further ones belong to the value: `URL=a?b=c` gives URL.
    const std::string_view key = trim_ws(line.substr(0, equals));
    if (!key.empty()) keys.push_back(key);
  }
  return build_nodes(keys, true, file_id, repo);
}

NodesEdgesOut extract_yaml_env_defs(std::string_view text, NodeId file_id, RepoId repo) {
  const std::vector<std::string_view> lines = quarn_core::split_lines(text);
  std::vector<std::string_view> keys;
  // Both scans read all the lines, each for its own kind of block, so keys from `env:` blocks come
  // before those from `environment:` blocks wherever they stand in the file.
  env_block_names(lines, keys);
  environment_block_keys(lines, keys);
  return build_nodes(keys, true, file_id, repo);
}

NodesEdgesOut extract_dockerfile_defs(std::string_view text, NodeId file_id, RepoId repo) {
  std::vector<std::string_view> keys;
  for (std::string_view raw : quarn_core::split_lines(text)) {
    std::string_view line = quarn_core::trim_ws_start(raw);
    line = trim_ws(line.substr(0, line.find('#')));
    // The size is tested first so that the four bytes exist. Upper-casing them lets `env PORT 80`
    // count as well.
    if (line.size() < 4 || quarn_core::ascii_upper(line.substr(0, 4)) != "ENV ") continue;
    const std::string_view rest = trim_ws(line.substr(4));
    // A '=' anywhere selects the pair form. Without one, the first word is the key and the rest
    // its value, so `ENV PORT 8080` gives PORT.
    if (rest.find('=') != npos) {
      env_pairs(rest, keys);
    } else if (!rest.empty()) {
      keys.push_back(quarn_core::split_ws(rest).front());
    }
  }
  return build_nodes(keys, true, file_id, repo);
}

}  // namespace quarn_code_extractors::config
