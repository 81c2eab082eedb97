#!/usr/bin/env bash
# Builds a release and the Debian package pesagem_<version>_amd64.deb in build-package/.
# With --test, also unpacks it into a scratch root and runs the installed program from there.
set -euo pipefail
PESAGEM_ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$PESAGEM_ROOT"
source scripts/common.sh
pesagem_install_missing
pesagem_build build-package -DCMAKE_BUILD_TYPE=Release -DPESAGEM_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls -t build-package/pesagem_*_amd64.deb | head -n1)
echo "$deb"
if [ "${1:-}" = "--test" ]; then
  scripts/test-package.sh "$deb"
fi
