#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes of it under the
# root's .clang-format. Run by CTest (test "format"); fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${1:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
"$clang_format" --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted"
