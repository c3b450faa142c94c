#pragma once
// Jobs that run on a schedule: cron triggers of GitHub Actions workflows, Kubernetes CronJob
// manifests, node-cron and cron-package jobs, Celery beat entries and @Scheduled methods. Each
// distinct (schedule, target) pair is one CRON_JOB node "cron:{schedule}:{target}" with a CODE cell
// {"schedule","target","source"}, reached from the file by a SCHEDULES edge; the qname holds no
// file, so the same job found in several files is one node.

#include <optional>
#include <string_view>

#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::cron {

NodesEdgesOut extract_cron_nodes(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo);

// A YAML scalar at the start of `text` (after white space): the content of a single- or
// double-quoted string (no escapes), or the plain text up to a '#' or the line's end, trimmed. None
// when it is empty or its quote does not close.
std::optional<std::string_view> first_yaml_string(std::string_view text);

// 5 to 7 white-space separated fields of ASCII letters, digits and # * , - / ?.
bool looks_like_cron_expr(std::string_view text);

// The function a scheduler call names after white space: "anon" for an inline function ('(' or '{'),
// else the run of letters, digits, '_' and '.'; none when that run is empty.
std::optional<std::string_view> handler_identifier(std::string_view text);

// A Celery beat schedule expression of 1 to 255 bytes: from its first non-blank byte up to a ',' or a
// line feed outside brackets, or an unmatched closing bracket, trimmed. None when it is empty or
// longer (reading stops as soon as it must be longer).
std::optional<std::string_view> celery_schedule_expr(std::string_view text);

// The task named in the up to 256 bytes of the text that end at `end`, by the last "'task':" there:
// the first quoted string after it in those bytes, when that is one string literal of its line
// (LineLiterals::holds); else the same by the last "\"task\":".
std::optional<std::string_view> celery_task_in(quarn_scan::LineLiterals& literals, std::size_t end);

}  // namespace quarn_code_extractors::cron
