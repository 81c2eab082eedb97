#!/usr/bin/env bash
# Builds the release folder (build-release: optimised, no tests, with the benchmarks), runs
# every pesagem-bench* program in it once and lays out what they measured: each measure beside
# its floor (the same statements bare through the same driver) and their ratio.
# Extra arguments go to every bench program.
set -euo pipefail
PESAGEM_ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$PESAGEM_ROOT"
source scripts/common.sh
pesagem_install_missing
pesagem_build build-release -DCMAKE_BUILD_TYPE=Release -DPESAGEM_SANITIZE=OFF -DPESAGEM_TESTS=OFF -DPESAGEM_BENCH=ON
export QT_QPA_PLATFORM=offscreen

shopt -s nullglob
programs=(build-release/bin/pesagem-bench*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench.sh: no pesagem-bench* program in build-release/bin" >&2
  exit 1
fi

lines=()
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "running $name ..." >&2
  if ! output=$("$program" "$@"); then
    echo "bench.sh: $name failed" >&2
    failed=1
  fi
  while IFS= read -r line; do
    case "$line" in
      "BENCH "*) lines+=("$name ${line#BENCH }") ;;
      *) [ -n "$line" ] && echo "$line" >&2 ;;
    esac
  done <<<"$output"
done

printf '%-25s %-22s %12s %12s %8s\n' program measure "measure (ms)" "floor (ms)" ratio
for line in "${lines[@]}"; do
  read -r program measure rest <<<"$line"
  measure_ms= floor_ms= ratio=
  for field in $rest; do
    case "$field" in
      measure_ms=*) measure_ms=${field#measure_ms=} ;;
      floor_ms=*) floor_ms=${field#floor_ms=} ;;
      ratio=*) ratio=${field#ratio=} ;;
    esac
  done
  printf '%-25s %-22s %12s %12s %8s\n' "$program" "$measure" "$measure_ms" "$floor_ms" "$ratio"
done
exit $failed
