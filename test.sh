#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UBSan, runs them all.
# Extra arguments go to ctest (e.g. ./test.sh -R host). A run without arguments then also builds
# the Debian package and tests it unpacked (./package.sh --test).
set -euo pipefail
PESAGEM_ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$PESAGEM_ROOT"
source scripts/common.sh
pesagem_install_missing
pesagem_build build-test -DCMAKE_BUILD_TYPE=Debug -DPESAGEM_SANITIZE=ON -DPESAGEM_TESTS=ON
export QT_QPA_PLATFORM=offscreen
(cd build-test && ctest --output-on-failure -j "$(nproc)" "$@")
if [ $# -eq 0 ]; then
  ./package.sh --test
fi
