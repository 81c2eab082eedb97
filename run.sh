#!/usr/bin/env bash
# Installs what is missing, builds, and opens the weighing window through pesagem on the
# private database with the demonstration data. Extra arguments go to pesagem.
# The scale simulator pesagem-balanca runs beside the window on the port the demonstration
# station reads (tcp:127.0.0.1:4001), so that the window shows live weights at once; it stops
# when the window closes. PESAGEM_SIMULADOR=0 leaves it out.
set -euo pipefail
PESAGEM_ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$PESAGEM_ROOT"
source scripts/common.sh
pesagem_install_missing run
pesagem_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPESAGEM_TESTS=OFF

if [ "${PESAGEM_SIMULADOR:-1}" != 0 ]; then
  # Its link goes to stdout (not needed here); a port already taken is said on stderr, and the
  # window then reads whoever serves it.
  build/bin/pesagem-balanca --tcp 4001 >/dev/null &
  simulador=$!
  trap 'kill "$simulador" 2>/dev/null || true; wait "$simulador" 2>/dev/null || true' EXIT
  echo "Simulador de balança: pesagem-balanca --tcp 4001 (PESAGEM_SIMULADOR=0 o deixa de fora)" >&2
fi
rc=0
build/bin/pesagem "$@" || rc=$?
exit $rc
