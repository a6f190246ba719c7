#!/usr/bin/env bash
# make fuzz: builds the harnesses with clang and libFuzzer (build-fuzz/, the fuzz preset)
# and fuzzes each for FUZZ_SECONDS (default 60), one after the other, one process each.
# New inputs that reach new code go to build-fuzz/corpus/<target>/ (the seeds in
# fuzz/corpus/ stay as they are); an input that crashes, hangs, leaks or runs out of
# memory is saved in fuzz/regressions/<target>/, where the replay tests of every build
# pick it up. FUZZ_TARGETS="multipart url_policy" fuzzes only those; FUZZ_ARGS adds
# libFuzzer options to every run (e.g. FUZZ_ARGS=-max_len=40000 for inputs past 4 kB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
build=$root/build-fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-2}"

targets=()
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for harness in fuzz/*_fuzz.cpp; do
    name=$(basename "$harness" _fuzz.cpp)
    [[ -x "$build/fuzz/fuzz_$name" ]] && targets+=("$name")
  done
fi

found=()
summary=()
for name in "${targets[@]}"; do
  program=$build/fuzz/fuzz_$name
  [[ -x "$program" ]] || { echo "fuzz: $name is not built (is its component configured?)" >&2; exit 2; }
  work_corpus=$build/corpus/$name
  saved=$root/fuzz/regressions/$name
  mkdir -p "$work_corpus" "$saved"
  log=$build/fuzz-$name.log
  echo "== fuzzing $name for $seconds s"
  status=0
  # The first folder receives the new inputs; the seeds and saved crashes only seed it.
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$saved/" ${FUZZ_ARGS:-} "$work_corpus" "fuzz/corpus/$name" "$saved" >"$log" 2>&1 ||
    status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if ((status != 0)); then
    found+=("$name")
    summary+=("$(printf '%-18s %10s execs  %-9s FOUND (exit %d): %s' "$name" "${execs:-?}" \
      "${coverage:-}" "$status" "$(grep -m1 -E 'ERROR|SUMMARY|broken promise' "$log" || true)")")
    tail -n 30 "$log" >&2
  else
    summary+=("$(printf '%-18s %10s execs  %-9s nothing found' "$name" "${execs:-?}" "${coverage:-}")")
  fi
done

echo
echo "fuzzing summary ($seconds s each; logs in build-fuzz/fuzz-<target>.log)"
printf '  %s\n' "${summary[@]}"
if ((${#found[@]})); then
  echo "inputs saved under fuzz/regressions/ for: ${found[*]}" >&2
  exit 1
fi
