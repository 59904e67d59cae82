#!/usr/bin/env bash
# Formats the C and C++ sources of the repository in place with the one style of .clang-format;
# with --check, changes nothing and fails, naming each place, where a file is not so formatted.
# The palmtop viewer's folders (palmtop/, tests/palmtop/, tests/viewer/) are left out while the
# viewer moves to its C89 core; they join the list when that move is done.
set -euo pipefail
source "$(dirname "$0")/common.sh"

cd "$root"
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
git ls-files -z -- '*.c' '*.cpp' '*.h' ':!palmtop/' ':!tests/palmtop/' ':!tests/viewer/' |
  xargs -0 clang-format --style=file "${mode[@]}"
