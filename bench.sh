#!/usr/bin/env bash
# Builds the release folder (build-release: optimised, no tests, with the benchmarks), runs
# every pesagem-bench* program in it once and lays out what they measured: each measure beside
# its floor (the same statements bare through Qt's SQL driver) and their ratio, on the empty
# database (the demonstration data) and after a year of slaughter, with the targets.
# Extra arguments go to every bench program (--so-vazio: the empty database alone).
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

# The targets: each measure's ratio to its floor, and after a year at most 1.2 times the same
# measure on the empty database.
declare -A target=(
  [recarregaLote]=1.1 [gravaPeso]=1.3 [moveLinha]=1.3
  [generate_500]=1.5 [import_1000]=1.2 [close_1000]=1.5
)
year_target=1.2

declare -A value floor ratio unit
order=()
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
      "BENCH "*)
        read -r measure rest <<<"${line#BENCH }"
        phase=vazio
        key="$name $measure"
        [[ " ${order[*]-} " == *" $key|"* ]] || order+=("$key|")
        for field in $rest; do
          case "$field" in
            fase=*) phase=${field#fase=} ;;
          esac
        done
        for field in $rest; do
          case "$field" in
            measure_ms=*) value[$key/$phase]=${field#measure_ms=}; unit[$key]=ms ;;
            measure_mib=*) value[$key/$phase]=${field#measure_mib=}; unit[$key]=MiB ;;
            floor_ms=*) floor[$key/$phase]=${field#floor_ms=} ;;
            limit_mib=*) floor[$key/$phase]=${field#limit_mib=} ;;
            ratio=*) ratio[$key/$phase]=${field#ratio=} ;;
          esac
        done
        ;;
      *) [ -n "$line" ] && echo "$line" >&2 ;;
    esac
  done <<<"$output"
done

# x <= limit, for two decimal numbers
within() { awk -v x="$1" -v l="$2" 'BEGIN { exit !(x <= l) }'; }

misses=()
printf '\n%-26s %-20s %4s | %10s %10s %6s | %10s %10s %6s | %8s %8s | %s\n' \
  program measure unit "empty" floor ratio "year" floor ratio year/emp "(floor)" target
for entry in "${order[@]}"; do
  key=${entry%|}
  program=${key%% *}
  measure=${key#* }
  u=${unit[$key]:-ms}
  ve=${value[$key/vazio]:-} fe=${floor[$key/vazio]:-} re=${ratio[$key/vazio]:-}
  va=${value[$key/ano]:-} fa=${floor[$key/ano]:-} ra=${ratio[$key/ano]:-}
  growth= floor_growth=
  if [ -n "$ve" ] && [ -n "$va" ]; then
    growth=$(awk -v a="$va" -v e="$ve" 'BEGIN { if (e > 0) printf "%.2f", a / e }')
  fi
  # The floor's own growth: what the server's bare statements gained or lost between the passes.
  if [ "$u" = ms ] && [ -n "$fe" ] && [ -n "$fa" ]; then
    floor_growth=$(awk -v a="$fa" -v e="$fe" 'BEGIN { if (e > 0) printf "%.2f", a / e }')
  fi
  goal=
  if [ -n "${target[$measure]:-}" ]; then
    goal="ratio <= ${target[$measure]}"
    for phase in vazio ano; do
      r=${ratio[$key/$phase]:-}
      if [ -n "$r" ] && ! within "$r" "${target[$measure]}"; then
        misses+=("$measure ($phase): ratio $r > ${target[$measure]}")
      fi
    done
  fi
  if [ "$u" = ms ] && [ -n "$growth" ]; then
    goal="${goal:+$goal, }year <= $year_target"
    if ! within "$growth" "$year_target"; then
      misses+=("$measure: after a year $growth times the empty database > $year_target (its floor: ${floor_growth:-?})")
    fi
  fi
  printf '%-26s %-20s %4s | %10s %10s %6s | %10s %10s %6s | %8s %8s | %s\n' \
    "$program" "$measure" "$u" "$ve" "$fe" "$re" "$va" "$fa" "$ra" "$growth" "$floor_growth" "$goal"
done
if [ ${#misses[@]} -gt 0 ]; then
  echo
  echo "Targets not met in this run:"
  for m in "${misses[@]}"; do
    echo "  $m"
  done
fi
exit $failed
