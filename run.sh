#!/usr/bin/env bash
# Installs what is missing, builds, and opens the weighing window through pesagem on the
# private database with the demonstration data. Extra arguments go to pesagem.
set -euo pipefail
PESAGEM_ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$PESAGEM_ROOT"
source scripts/common.sh
pesagem_install_missing run
pesagem_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPESAGEM_TESTS=OFF
exec build/bin/pesagem "$@"
