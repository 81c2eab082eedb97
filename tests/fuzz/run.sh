#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into BUILD_DIR and runs each for PESAGEM_FUZZ_SECONDS
# (default 30; the scale frames' target, a small one, two thirds of that) on a copy of its seed
# corpus. A crash leaves its input in BUILD_DIR/crashes and fails the run; turn it into a test
# case before fixing it.
set -euo pipefail
FUZZ_DIR=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${1:?usage: run.sh BUILD_DIR}
SECONDS_EACH=${PESAGEM_FUZZ_SECONDS:-30}
CXX_CLANG=${PESAGEM_FUZZ_CXX:-clang++}
if ! command -v "$CXX_CLANG" >/dev/null; then
    echo "fuzz: $CXX_CLANG not found; skipped" >&2
    exit 0
fi
cmake -S "$FUZZ_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_CLANG" \
      -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
cmake --build "$BUILD_DIR" >/dev/null
mkdir -p "$BUILD_DIR/crashes"
status=0
for alvo in linha numero data balanca; do
    segundos=$SECONDS_EACH
    if [ "$alvo" = balanca ]; then
        segundos=$(( (SECONDS_EACH * 2 + 2) / 3 ))
    fi
    corpus="$BUILD_DIR/corpus/$alvo"
    mkdir -p "$corpus"
    cp -n "$FUZZ_DIR/corpus/$alvo/"* "$corpus/" 2>/dev/null || true
    echo "fuzz_$alvo: ${segundos}s"
    if ! ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/fuzz_$alvo" -max_total_time="$segundos" -max_len=4096 \
            -artifact_prefix="$BUILD_DIR/crashes/$alvo-" -print_final_stats=0 "$corpus" \
            >"$BUILD_DIR/fuzz_$alvo.log" 2>&1; then
        echo "fuzz_$alvo failed; see $BUILD_DIR/fuzz_$alvo.log" >&2
        tail -n 40 "$BUILD_DIR/fuzz_$alvo.log" >&2
        status=1
    fi
done
exit $status
