#!/usr/bin/env bash
# Runs one libFuzzer harness for a while, starting from its seeds:
#   run_fuzzer.sh HARNESS SECONDS SEEDS [GROWN]
# New inputs go to GROWN (kept) or to a temporary folder (removed); the seeds folder is
# only read. An input that fails is written to findings/ beside the harness, to be added
# to the seeds once it is fixed.
set -euo pipefail
harness=$1 seconds=$2 seeds=$3
findings=$(dirname "$harness")/findings
mkdir -p "$findings"
# Harnesses keep their files in TMPDIR; libFuzzer ends without running destructors, so the
# folder goes when this script ends. Settings are written durably: memory keeps that cheap.
scratch=$(mktemp -d -p "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
if [ $# -ge 4 ]; then
    grown=$4
    mkdir -p "$grown"
else
    grown=$scratch/grown
    mkdir "$grown"
fi
"$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/$(basename "$harness")-" "$grown" "$seeds"
