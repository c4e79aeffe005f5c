#!/usr/bin/env bash
# Usage: tools/check-format.sh
# Fails, listing each place, where a tracked C++ source differs from what
# clang-format makes of it with the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
git ls-files -z -- '*.cpp' '*.hpp' '*.ipp' '*.h' | xargs -0 -r "$format" --dry-run -Werror
echo "all tracked C++ sources are formatted"
