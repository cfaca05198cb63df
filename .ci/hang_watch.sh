#!/usr/bin/env bash
# CI helper: while the stages run, prints the stacks of every thread of a test program of this checkout
# that has run for over HANG_SECONDS (default 240), once per process, so that a hang leaves its place in
# the log before the test's timeout ends it. Started in the background by .ci/run; needs gdb, else idle.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limit=${HANG_SECONDS:-240}
pause=${HANG_PAUSE:-20}
command -v gdb >/dev/null 2>&1 || exit 0
declare -A dumped=()
parent=$PPID
while sleep "$pause" >/dev/null 2>&1 && kill -0 "$parent" 2>/dev/null; do
  while read -r pid elapsed exe; do
    [ "$elapsed" -ge "$limit" ] || continue
    case "$exe" in "$root"/build*/tests/*) ;; *) continue ;; esac
    [ -z "${dumped[$pid]:-}" ] || continue
    dumped[$pid]=1
    echo "== hang watch: $exe (pid $pid) has run for $elapsed s; its threads' stacks:" >&2
    timeout 60 gdb -p "$pid" -batch -nx -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' >&2
  done < <(ps -eo pid=,etimes=,args= | awk '{print $1, $2, $3}')
done
