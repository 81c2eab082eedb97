#!/usr/bin/env bash
# Builds the release folder (build-release: optimised, no tests, with the benchmarks), runs
# every pesagem-bench* program in it once and lays out what they measured: each measure beside
# its floor (the same statements bare through Qt's SQL driver) and their ratio, on the empty
# database (the demonstration data) and after a year of slaughter, with the targets: the medians
# of the rounds in which each program measures the two databases in turns.
# Extra arguments go to every bench program (--so-vazio: the empty database alone;
# --rodadas=N: N rounds instead of 5).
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
  [capturaGrava]=1.5 [verificaLote_1000]=1.0
)
year_target=1.2

# Every program measures in rounds, the empty and the year database in turns: each line carries
# its round. Per measure and database the table shows the medians over the rounds; the growth
# after a year is the median of each round's year / empty, the two passes of a round being
# minutes apart where the whole program's passes would be many.
declare -A values floors ratios unit
declare -A round_value round_floor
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
        phase=vazio round=0
        key="$name $measure"
        [[ " ${order[*]-} " == *" $key|"* ]] || order+=("$key|")
        for field in $rest; do
          case "$field" in
            fase=*) phase=${field#fase=} ;;
            rodada=*) round=${field#rodada=} ;;
          esac
        done
        for field in $rest; do
          case "$field" in
            measure_ms=* | measure_mib=*)
              v=${field#*=}
              values[$key/$phase]+="$v "
              round_value[$key/$phase/$round]=$v
              [[ $field == measure_ms=* ]] && unit[$key]=ms || unit[$key]=MiB
              ;;
            floor_ms=* | limit_mib=*)
              v=${field#*=}
              floors[$key/$phase]+="$v "
              round_floor[$key/$phase/$round]=$v
              ;;
            ratio=*) ratios[$key/$phase]+="${field#ratio=} " ;;
          esac
        done
        ;;
      *) [ -n "$line" ] && echo "$line" >&2 ;;
    esac
  done <<<"$output"
done

# The median of a list of numbers (empty when the list is); two decimals unless asked.
median() {
  echo "$1" | tr ' ' '\n' | sort -g | awk -v f="${2:-%.2f}" 'NF { v[++n] = $1 } END {
    if (n == 0) exit
    printf f, (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
}

# The year / empty ratio of each round holding both, of `array` ("round_value" or "round_floor").
growths() {
  local -n per_round=$1
  local key=$2 r=0
  while [ -n "${per_round[$key/vazio/$r]:-}" ] || [ -n "${per_round[$key/ano/$r]:-}" ]; do
    local e=${per_round[$key/vazio/$r]:-} a=${per_round[$key/ano/$r]:-}
    if [ -n "$e" ] && [ -n "$a" ]; then
      awk -v a="$a" -v e="$e" 'BEGIN { if (e > 0) printf "%.2f ", a / e }'
    fi
    r=$((r + 1))
  done
}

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
  ve=$(median "${values[$key/vazio]:-}" %.3f) fe=$(median "${floors[$key/vazio]:-}" %.3f)
  re=$(median "${ratios[$key/vazio]:-}")
  va=$(median "${values[$key/ano]:-}" %.3f) fa=$(median "${floors[$key/ano]:-}" %.3f)
  ra=$(median "${ratios[$key/ano]:-}")
  per_round_growth=$(growths round_value "$key")
  growth=$(median "$per_round_growth")
  # The floor's own growth: what the server's bare statements gained or lost between the passes.
  floor_growth=
  [ "$u" = ms ] && floor_growth=$(median "$(growths round_floor "$key")")
  goal=
  if [ -n "${target[$measure]:-}" ]; then
    goal="ratio <= ${target[$measure]}"
    for phase in vazio ano; do
      r=$([ $phase = vazio ] && echo "$re" || echo "$ra")
      if [ -n "$r" ] && ! within "$r" "${target[$measure]}"; then
        misses+=("$measure ($phase): ratio $r > ${target[$measure]} (rounds: ${ratios[$key/$phase]% })")
      fi
    done
  fi
  if [ "$u" = ms ] && [ -n "$growth" ]; then
    goal="${goal:+$goal, }year <= $year_target"
    if ! within "$growth" "$year_target"; then
      misses+=("$measure: after a year $growth times the empty database > $year_target (rounds: ${per_round_growth% }; its floor: ${floor_growth:-?})")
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
