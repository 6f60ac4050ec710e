#!/usr/bin/env bash
# Fails when any C++ source or header in the repository differs from what clang-format makes
# of it under the root .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "formatting checked"
