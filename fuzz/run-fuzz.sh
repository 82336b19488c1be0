#!/usr/bin/env bash
# run-fuzz.sh TARGET SEED_DIR SECONDS: one bounded libFuzzer run that never writes into the source tree.
set -eu
target=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
args=("$work/corpus")
[ -d "$seeds" ] && args+=("$seeds")
# A fixed seed by default, so that a run of the suite finds what the last one found and a failure
# can be made again; KOLVAR_FUZZ_SEED=0 asks libFuzzer for a fresh one.
"$target" -seed="${KOLVAR_FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
  -artifact_prefix="$work/artifacts/" "${args[@]}" 2>"$work/log" || {
  tail -n 60 "$work/log"
  for f in "$work"/artifacts/*; do [ -f "$f" ] && { echo "crash input ($f):"; od -A x -t x1z "$f" | head -160; }; done
  exit 1
}
tail -n 2 "$work/log"
