# shellcheck shell=bash
# Sourced by scripts/setup and scripts/test: runs the long steps quietly. A stage prints one line,
# sends its commands' output to the log file, and shows the log's end only when it fails. While a
# build runs, its progress shows as Ninja counts its steps.

# stage_log <file>: where the stages that follow write their output, emptied first.
stage_log() {
  stage_log_file=$1
  mkdir -p "$(dirname "$stage_log_file")"
  : >"$stage_log_file"
}

# Copies its input to the log and shows the step counts of Ninja's status lines ("[412/1630] ..."):
# on a terminal one line rewritten in place, elsewhere a line each tenth of the way, so that a log of
# CI's stays short.
stage_progress() {
  local on_terminal=0
  [ -t 1 ] && on_terminal=1
  awk -v log_file="$stage_log_file" -v on_terminal="$on_terminal" '
    { print >>log_file; fflush(log_file) }
    match($0, /^\[[0-9]+\/[0-9]+\] /) {
      split(substr($0, 2, RLENGTH - 3), count, "/")
      done = count[1] + 0; total = count[2] + 0
      if (total == 0) next
      if (on_terminal) {
        printf "\r  [%d/%d]", done, total; shown = 1
      } else if (int(done * 10 / total) > tenths) {
        tenths = int(done * 10 / total); printf "  [%d/%d]\n", done, total
      }
      fflush()
    }
    END { if (shown) printf "\n" }'
}

# stage <what> <command...>: prints "<what>... (log: FILE)", runs the command into the log, and on
# failure prints the log's last lines and exits with the command's status.
stage() {
  local what=$1
  shift
  echo "$what... (log: $stage_log_file)"
  # Not `cmd || status=$?`: the command would run with `set -e` switched off.
  set +e
  (set -e; "$@") 2>&1 </dev/null | stage_progress
  local status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$what failed (exit $status); the end of $stage_log_file:" >&2
    tail -n 40 "$stage_log_file" >&2
    exit "$status"
  fi
}

# test_stage <what> <log> <closing> <command...>: runs a test runner into its own log. On success it
# prints the runner's closing lines (those matching the extended regex <closing>: its counts and its
# time) exactly as the runner printed them, on failure the runner's whole output; either way it exits
# with the runner's status when that is not 0.
test_stage() {
  local what=$1 log=$2 closing=$3
  shift 3
  echo "$what... (log: $log)"
  mkdir -p "$(dirname "$log")"
  set +e
  "$@" >"$log" 2>&1 </dev/null
  local status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "$what failed (exit $status); the whole output is above and in $log" >&2
    exit "$status"
  fi
  grep -E "$closing" "$log" || true
}
