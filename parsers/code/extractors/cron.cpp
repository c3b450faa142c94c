/*
 * Collects scheduled jobs from one text and turns them into graph nodes with edges from the file.
 * A single marker search feeds the readers, which append to one shared job list: workflow triggers
 * and CronJob manifests work on trimmed lines and run only when the path or a marker calls for
 * them, while the others start at marker positions in the raw text. The last loop turns that list
 * into nodes in the order the readers ran. Jobs hold views into the text and the path, so both
 * must stay alive until the nodes are built.
 */
#include "parsers/code/extractors/cron.h"

#include <algorithm>
#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::cron {

namespace {

using quarn_core::trim_ws;
using scan::npos;

// Bounds the search for a job's target: forward from a cronTime: marker, whose own 9 bytes count,
// and backward from a Celery schedule key.
constexpr std::size_t kWindowBytes = 256;
constexpr std::size_t kMaxCeleryScheduleBytes = 255;
constexpr std::string_view kAnon = "anon";

struct Job {
  std::string_view schedule;
  std::string_view target;
  std::string_view source;  // the rule that found it
};
using Jobs = std::vector<Job>;

// Letters are let in for names such as MON-FRI. Only the kind of byte is tested, not a field's
// range, so 99 passes as an hour.
bool is_cron_field_byte(char c) {
  return scan::is_ascii_alpha(c) || scan::is_ascii_digit(c) || std::string_view("#*,-/?").find(c) != npos;
}

constexpr std::string_view kCronJobKind = "kind: CronJob";
constexpr std::string_view kNodeSchedule = "cron.schedule(";
constexpr std::string_view kCronTime = "cronTime:";
// The key's quotes and colon are part of the marker, so each quote style needs its own entry and a
// blank before the colon prevents a match.
constexpr std::string_view kCelerySchedules[] = {"'schedule':", "\"schedule\":"};
constexpr std::string_view kScheduledAnnotation = "@Scheduled(";
constexpr std::string_view kMarkers[] = {kCronJobKind, kNodeSchedule, kCronTime, kCelerySchedules[0],
                                         kCelerySchedules[1], kScheduledAnnotation};

// Every occurrence of `marker`, each search resuming right after the previous one.
template <class Visit>
void for_each_marker(const scan::Occurrences& found, std::string_view marker, Visit visit) {
  for (std::size_t at : scan::non_overlapping(found.of(marker), marker.size())) visit(at);
}

// The stem of a workflow file, .github/workflows/<stem>.yml or .yaml; none for any other path.
std::optional<std::string_view> workflow_stem(std::string_view rel_path) {
  // The copy serves the folder test alone. The stem is cut from rel_path itself, because a view
  // into this local string would dangle after the return; that is why the cut below accepts both
  // separators.
  std::string path(rel_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.find(".github/workflows/") == npos) return std::nullopt;
  std::string_view stem = quarn_core::after_last_of(rel_path, "/\\");
  if (stem.ends_with(".yml")) {
    stem.remove_suffix(4);
  } else if (stem.ends_with(".yaml")) {
    stem.remove_suffix(5);
  } else {
    return std::nullopt;
  }
  return stem;
}

// `- cron: '0 3 * * *'` in a workflow file: the workflow's stem is the target.
void workflow_triggers(const std::vector<std::string_view>& lines, std::string_view stem, Jobs& jobs) {
  // Matching by prefix relies on the caller having trimmed the lines. The form without a dash
  // covers a cron key that is not the first key of its list item.
  for (std::string_view line : lines) {
    std::string_view rest;
    if (line.starts_with("- cron:")) {
      rest = line.substr(7);
    } else if (line.starts_with("cron:")) {
      rest = line.substr(5);
    } else {
      continue;
    }
    const auto schedule = first_yaml_string(rest);
    if (schedule && looks_like_cron_expr(*schedule)) jobs.push_back({*schedule, stem, "github_actions"});
  }
}

// The program of `command: ["/usr/bin/cleanup.sh", "--all"]`: its first element's last path part.
std::optional<std::string_view> command_name(std::string_view value) {
  // Only the inline list form is read; a command whose items follow on their own lines gives none,
  // and the job then falls back to its image.
  value = quarn_core::trim_ws_start(value);
  if (!value.starts_with('[')) return std::nullopt;
  const std::size_t close = value.find(']');
  if (close == npos) return std::nullopt;
  const std::string_view list = value.substr(1, close - 1);
  std::string_view first = list.substr(0, list.find(','));
  first = quarn_core::trim_chars(trim_ws(first), "\"'");
  if (first.empty()) return std::nullopt;
  // The first pass removes the quotes, this one the blanks that stood inside them: "\" run.sh \""
  // becomes run.sh. An element of blanks alone ends up empty here, which the caller must check
  // for.
  first = quarn_core::trim_chars(trim_ws(first), "\"'");
  return quarn_core::after_last_of(first, "/");
}

// A manifest of kind CronJob: its last schedule, run by its last command, else its last image.
void kubernetes_cronjob(const std::vector<std::string_view>& lines, Jobs& jobs) {
  // All lines feed these three values and a later match replaces an earlier one, so a text yields
  // at most one job here.
  std::optional<std::string_view> schedule, image, command;
  for (std::string_view line : lines) {
    if (line.size() < 2) continue;
    // Lets the first key of a list item, as in "- image: team/backup:1.2", be read like a key on
    // its own line; that one gives backup.
    if (line.starts_with("- ")) line.remove_prefix(2);
    if (line.starts_with("schedule:")) {
      const auto value = first_yaml_string(line.substr(9));
      if (value && looks_like_cron_expr(*value)) schedule = value;
    }
    if (line.starts_with("image:")) {
      if (const auto value = first_yaml_string(line.substr(6))) {
        const std::string_view repository = value->substr(0, value->find(':'));
        image = quarn_core::after_last_of(repository, "/");
      }
    }
    if (line.starts_with("command:")) {
      if (const auto name = command_name(line.substr(8))) command = name;
    }
  }
  if (!schedule) return;
  std::string_view target = kAnon;
  if (command && !command->empty()) {
    target = *command;
  } else if (image && !image->empty()) {
    target = *image;
  }
  jobs.push_back({*schedule, target, "k8s_cronjob"});
}

// cron.schedule('*/10 * * * *', handler) and new CronJob({ cronTime: '...', onTick: handler }).
void node_cron(std::string_view text, const scan::Occurrences& found, Jobs& jobs) {
  scan::QuoteFinder quotes(text, scan::kQuotesEscaped);
  scan::NextFinder commas(text, ",");
  // These remember the last string and the last comma, so markers that lead to the same place do
  // not read it again. With no comma at all, the search result equals the initial npos and the
  // target stays anon.
  std::size_t last_open = npos;
  std::size_t last_comma = npos;
  std::string_view last_target = kAnon;
  for_each_marker(found, kNodeSchedule, [&](std::size_t at) {
    const auto run = quotes.first_from(at + kNodeSchedule.size());
    // Markers whose first string is the same give the same job.
    if (!run || run->open() == last_open) return;
    last_open = run->open();
    if (!looks_like_cron_expr(run->content)) return;
    // A cron expression holds no backslash, so its string closes where the first matching quote does.
    const std::size_t comma = commas.find_from(run->end);
    if (comma != last_comma) {
      last_comma = comma;
      last_target = kAnon;
      if (comma != npos) last_target = handler_identifier(text.substr(comma + 1)).value_or(kAnon);
    }
    jobs.push_back({run->content, last_target, "node_cron"});
  });

  // A separate finder, since the cronTime: positions start again from the front of the text.
  scan::QuoteFinder times(text, scan::kQuotesEscaped);
  last_open = npos;
  bool last_valid = false;
  for_each_marker(found, kCronTime, [&](std::size_t at) {
    const auto run = times.first_from(at + kCronTime.size());
    if (!run) return;
    // Only the verdict on the string is reused. The target is looked up for each marker, because
    // markers that share a string still have different windows.
    if (run->open() != last_open) {
      last_open = run->open();
      last_valid = looks_like_cron_expr(run->content);
    }
    if (!last_valid) return;
    const std::string_view window = scan::window_after(text, at, kWindowBytes);
    const std::size_t tick = window.find("onTick:");
    std::string_view target = kAnon;
    if (tick != npos) target = handler_identifier(window.substr(tick + 7)).value_or(kAnon);
    jobs.push_back({run->content, target, "node_cron"});
  });
}

// 'schedule': crontab(minute=0), with the 'task' named in the bytes before it. A key whose opening
// quote lies inside a string (a table of markers, a test's input) is text, not a key.
void celery_beat(std::string_view text, const scan::Occurrences& found, Jobs& jobs) {
  scan::LineLiterals literals(text);
  for (std::string_view marker : kCelerySchedules) {
    for_each_marker(found, marker, [&](std::size_t at) {
      if (literals.open_before(at)) return;
      // The expression is not tested as a cron string, since Celery also takes forms such as
      // crontab(minute=0) or 30.0.
      const auto schedule = celery_schedule_expr(text.substr(at + marker.size()));
      if (!schedule) return;
      // The window ends at the schedule key, so a task written after it is not seen and the target
      // is anon.
      const auto task = celery_task_in(literals, at);
      jobs.push_back({*schedule, task.value_or(kAnon), "celery_beat"});
    });
  }
}

// The method an annotation ending at `close` stands on: the last name before the next '('.
std::string_view annotated_method(std::string_view text, std::size_t close) {
  // For ")\n public void cleanUp() {" the next parenthesis follows cleanUp. Stepping back over
  // blanks before it stops just past the annotation, so its arguments are not taken for a name.
  const std::size_t paren = text.find('(', close + 1);
  if (paren == npos) return kAnon;
  std::size_t end = paren;
  while (end > close + 1 && !scan::is_word_byte(text[end - 1])) --end;
  const std::string_view name = scan::word_before(text, end);
  return name.empty() ? kAnon : name;
}

// @Scheduled(cron = "0 0 2 * * *") on a method.
void scheduled_annotations(std::string_view text, const scan::Occurrences& found, Jobs& jobs) {
  constexpr scan::Nesting kArguments{"(", ")", {"\"", true}};
  // After an annotation whose arguments close, the search resumes past them.
  std::size_t resume = 0;
  for (std::size_t at : found.of(kScheduledAnnotation)) {
    if (at < resume) continue;
    const std::size_t open = at + kScheduledAnnotation.size();
    const auto close = scan::match_close(text, open, kArguments);
    // Without a closing parenthesis the arguments run to the end of the text. Such a job gets the
    // target anon, and the loop then ends because later markers lie inside the unclosed arguments.
    const std::string_view arguments = text.substr(open, close ? *close - open : npos);
    const std::size_t cron = arguments.find("cron");
    // An annotation without a cron argument, such as one with fixedRate, leaves this at npos and
    // gives no job.
    const std::size_t equal = cron == npos ? npos : arguments.find('=', cron);
    const auto run = equal == npos ? std::nullopt : scan::first_quoted(arguments, equal + 1, scan::kQuotesEscaped);
    if (run && looks_like_cron_expr(run->content)) {
      jobs.push_back({run->content, close ? annotated_method(text, *close) : kAnon, "scheduled_annot"});
    }
    if (!close) break;
    resume = *close + 1;
  }
}

std::string job_cell(const Job& job) {
  quarn_core::JsonWriter json;
  json.begin_object()
      .key("schedule").string(job.schedule)
      .key("target").string(job.target)
      .key("source").string(job.source)
      .end_object();
  return json.take();
}

}  // namespace

std::optional<std::string_view> first_yaml_string(std::string_view text) {
  text = quarn_core::trim_ws_start(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '"' || text.front() == '\'') return scan::leading_quoted(text, scan::kStringQuotesRaw);
  // The plain form of "0 3 * * * # nightly" gives "0 3 * * *".
  const std::string_view value = trim_ws(text.substr(0, text.find_first_of("#\n")));
  if (value.empty()) return std::nullopt;
  return value;
}

bool looks_like_cron_expr(std::string_view text) {
  // One pass that stops at the first byte no field may hold, so a long text that is no schedule
  // costs only the bytes up to it.
  std::size_t fields = 0;
  // Makes a run of blanks count as one separator: a field is counted at its first byte only, so "0
  // 9  * * MON-FRI" has 5.
  bool in_field = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    char32_t cp;
    // Whole code points are decoded so that white space outside ASCII separates fields too. The
    // range test must come before the cast to char: U+012A would otherwise be cut down to 0x2A, a
    // '*'.
    quarn_core::next_code_point(text, next, cp);
    if (quarn_core::is_white_space(cp)) {
      in_field = false;
    } else if (cp >= 0x80 || !is_cron_field_byte(static_cast<char>(cp))) {
      return false;
    } else if (!in_field) {
      in_field = true;
      if (++fields > 7) return false;
    }
    pos = next;
  }
  return fields >= 5;
}

std::optional<std::string_view> handler_identifier(std::string_view text) {
  text = quarn_core::trim_ws_start(text);
  if (text.empty()) return std::nullopt;
  // A named handler keeps its dots: "jobs.cleanup, opts" gives jobs.cleanup.
  if (text.front() == '(' || text.front() == '{') return kAnon;
  std::size_t end = 0;
  while (end < text.size() && (scan::is_word_byte(text[end]) || text[end] == '.')) ++end;
  if (end == 0) return std::nullopt;
  return text.substr(0, end);
}

std::optional<std::string_view> celery_schedule_expr(std::string_view text) {
  constexpr std::string_view kAsciiBlank = " \t\n\v\f\r";
  // Line feeds are skipped here, so the expression may start on a later line. The min turns npos
  // for an all-blank text into its size, which leaves an empty expression.
  const std::size_t start = std::min(text.find_first_not_of(" \t\n\f\r"), text.size());
  // One counter serves all three bracket kinds. In "crontab(minute=0, hour=3), 'args'" the first
  // comma stands at depth 1 and stays, the second at depth 0 ends the expression.
  std::size_t depth = 0;
  std::size_t visible = 0;  // ASCII bytes that are not white space: all of them stay in the result
  std::size_t end = start;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && (c == ',' || c == '\n')) {
      break;
    }
    // White space and non-ASCII bytes are left out because trimming may still drop them. The count
    // is thus a lower bound on the final size, and passing the limit proves the result too long;
    // the exact size is checked after trimming.
    if (static_cast<unsigned char>(c) < 0x80 && kAsciiBlank.find(c) == npos &&
        ++visible > kMaxCeleryScheduleBytes) {
      return std::nullopt;
    }
  }
  const std::string_view expression = trim_ws(text.substr(start, end - start));
  if (expression.empty() || expression.size() > kMaxCeleryScheduleBytes) return std::nullopt;
  return expression;
}

std::optional<std::string_view> celery_task_in(scan::LineLiterals& literals, std::size_t end) {
  const std::string_view text = literals.text();
  const std::string_view window = scan::window_before(text, end, kWindowBytes);
  // Turns window positions into text positions: with end at 1000 the window starts at 744, with
  // end at 100 it starts at 0.
  const std::size_t start = end - window.size();
  for (std::string_view marker : {"'task':", "\"task\":"}) {
    // The last marker is the one nearest the schedule key, so a preceding entry's task inside the
    // window does not win over it.
    const std::size_t at = window.rfind(marker);
    if (at == npos) continue;
    auto run = scan::first_quoted(window, at + marker.size(), scan::kQuotesEscaped);
    if (!run) continue;
    run->end += start;  // where it ends in the text
    if (literals.holds(*run)) return run->content;
  }
  return std::nullopt;
}

NodesEdgesOut extract_cron_nodes(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet(kMarkers);
  const scan::Occurrences found(kMarkerSet, text);
  Jobs jobs;
  // Only workflow files and CronJob manifests are read line by line.
  const auto stem = workflow_stem(rel_path);
  const bool cronjob = !found.of(kCronJobKind).empty();
  if (stem || cronjob) {
    std::vector<std::string_view> lines = quarn_core::split_lines(text);
    // Both line readers match keys with starts_with, so indentation has to go first.
    for (std::string_view& line : lines) line = trim_ws(line);
    if (stem) workflow_triggers(lines, *stem, jobs);
    if (cronjob) kubernetes_cronjob(lines, jobs);
  }
  node_cron(text, found, jobs);
  celery_beat(text, found, jobs);
  scheduled_annotations(text, found, jobs);

  OutputBuilder out(file_id, repo);
  for (const Job& job : jobs) {
    // A nightly.yml trigger gives "cron:0 3 * * *:nightly". The rule's name goes into the cell
    // only, so it does not tell two jobs apart.
    std::string qname = "cron:";
    qname.append(job.schedule).append(":").append(job.target);
    if (auto id = out.add_once({.kind = quarn_code_domain::node_kind::CRON_JOB,
                                .name = std::string(job.schedule),
                                .qname = std::move(qname),
                                .cells = {Cell::json(quarn_code_domain::cell_type::CODE, job_cell(job))}})) {
      out.link(*id, quarn_code_domain::edge_category::SCHEDULES);
    }
  }
  return std::move(out).take();
}

}  // namespace quarn_code_extractors::cron
