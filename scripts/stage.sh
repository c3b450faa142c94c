# shellcheck shell=bash
# Sourced by scripts/setup and scripts/test: runs the long steps quietly. A stage prints one line,
# sends its commands' output to the log file, and shows the log's end only when it fails.

# stage_log <file>: where the stages that follow write their output, emptied first.
stage_log() {
  stage_log_file=$1
  mkdir -p "$(dirname "$stage_log_file")"
  : >"$stage_log_file"
}

# stage <what> <command...>: prints "<what>... (log: FILE)", runs the command into the log, and on
# failure prints the log's last lines and exits with the command's status.
stage() {
  local what=$1
  shift
  echo "$what... (log: $stage_log_file)"
  # Not `cmd || status=$?`: the command would run with `set -e` switched off.
  set +e
  (set -e; "$@") >>"$stage_log_file" 2>&1 </dev/null
  local status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$what failed (exit $status); the end of $stage_log_file:" >&2
    tail -n 40 "$stage_log_file" >&2
    exit "$status"
  fi
}
