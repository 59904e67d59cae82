#!/usr/bin/env bash
# Formats the C and C++ sources of the repository in place with the one style of .clang-format;
# with --check, changes nothing and fails, naming each place, where a file is not so formatted.
# palmtop/dos/'s C files are left out: their #asm blocks are bcc's assembler, which
# clang-format would take for C.
set -euo pipefail
source "$(dirname "$0")/common.sh"

cd "$root"
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
git ls-files -z -- '*.c' '*.cpp' '*.h' ':!palmtop/dos/*.c' |
  xargs -0 clang-format --style=file "${mode[@]}"
