#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz and runs each for SECONDS (default 60) from a scratch
# copy of its committed corpus, so the tree stays clean.  Any crash, leak, sanitizer report,
# time-out or memory-limit hit fails the script.
#
#   bash fuzz/run.sh 60                       # what CI runs (tools/test.sh)
#   bash fuzz/run.sh 3600 fuzz_dbf_file       # a longer local run of one target
#   FUZZ_JOBS=2 bash fuzz/run.sh 600          # two targets at a time
#   FUZZ_WORK_DIR=/tmp/fz bash fuzz/run.sh 600  # keep the grown corpora and logs there
#   FUZZ_SUPPRESS_KNOWN=1 bash fuzz/run.sh 600  # look past the faults in fuzz/known_faults.supp
#
# Findings land in <work dir>/<target>/artifacts; minimise one with
#   build-fuzz/fuzz/<target> -minimize_crash=1 -runs=100000 -exact_artifact_path=out <crash>
set -euo pipefail

seconds="${1:-60}"
shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$root/build-fuzz"
jobs="${FUZZ_JOBS:-1}"
all_targets=(fuzz_main_file fuzz_index_file fuzz_dbf_file fuzz_attribute fuzz_read_number fuzz_angle_text
  fuzz_sima_file fuzz_mo_catalogue)
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=("${all_targets[@]}")

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi
if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DSURVEYLINE_FUZZ=ON -DSURVEYLINE_TESTS=OFF >/dev/null
fi
if ! ninja -C "$build" -j2 "${targets[@]}" >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log" >&2
  exit 1
fi

work="${FUZZ_WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/surveyline-fuzz.XXXXXX")}"
mkdir -p "$work"
echo "fuzz/run.sh: ${seconds}s per target, work folder $work"

# UBSan only reports by default; every report must stop the run and count as a finding.
ubsan="halt_on_error=1:print_stacktrace=1"
if [[ -n "${FUZZ_SUPPRESS_KNOWN:-}" ]]; then ubsan="$ubsan:suppressions=$here/known_faults.supp"; fi
export UBSAN_OPTIONS="$ubsan:${UBSAN_OPTIONS:-}"
# AddressSanitizer's quarantine of freed memory (256 MB by default) alone would take a target
# that allocates per input close to the 512 MB limit; a smaller one still catches use after free.
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=64:${ASAN_OPTIONS:-}"

run_one() {
  local target="$1"
  local dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # Seeds and the minimised inputs of past findings, so every run replays those too.
  for seeds in "$here/corpus/$target" "$here/regressions/$target"; do
    if [[ -d "$seeds" ]]; then cp -n "$seeds/"* "$dir/corpus/" 2>/dev/null || true; fi
  done
  local status=0
  nice -n 10 "$build/fuzz/$target" "$dir/corpus" \
    -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" >"$dir/log" 2>&1 || status=$?
  # A sanitizer report that somehow did not end the process still fails the run.
  if [[ $status -eq 0 ]] && grep -qE "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: " "$dir/log"; then
    status=1
  fi
  if ls "$dir/artifacts/"* >/dev/null 2>&1; then status=${status/#0/1}; fi
  local done_line runs rate
  done_line="$(grep -E "DONE|^#[0-9]+" "$dir/log" | tail -1 || true)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log")"
  if [[ $status -eq 0 ]]; then
    echo "PASS $target: runs ${runs:-?}, exec/s ${rate:-?}; $done_line"
  else
    echo "FAIL $target (exit $status): see $dir/log and $dir/artifacts"
    grep -E "runtime error|ERROR:|SUMMARY:|property broken|Test unit written" "$dir/log" | head -5 | sed 's/^/    /'
  fi
  return "$status"
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  names+=("$target")
  if [[ ${#pids[@]} -ge $jobs ]]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

if [[ $failed -ne 0 ]]; then
  echo "fuzz/run.sh: findings; the work folder $work is kept" >&2
  exit 1
fi
[[ -z "${FUZZ_WORK_DIR:-}" ]] && rm -rf "$work"
exit 0
