#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every hand-written source file in the repository carries an
# SPDX licence line ("SPDX-License-Identifier: MIT") in its first five lines.
# Sources are the tracked C, C++, CMake, Python, shell, linker-map and
# template files; files a generator writes (marked "do not edit" near the
# top) are left to their generator. Lists the files without the line and
# exits 1 when there is any.
# Usage: scripts/check-spdx.sh
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
checked=0
while IFS= read -r -d '' f; do
  case "$f" in
    *.c | *.cc | *.cpp | *.h | *.hpp | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.py | *.sh | \
      *.map | *.in | .ci/run) ;;
    *) continue ;;
  esac
  if head -n 12 "$f" | grep -qi 'do not edit'; then
    continue
  fi
  checked=$((checked + 1))
  if ! head -n 5 "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
    missing+=("$f")
  fi
done < <(git ls-files -z)
if [ ${#missing[@]} -ne 0 ]; then
  echo "no SPDX-License-Identifier line in ${#missing[@]} of $checked source files:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "all $checked source files carry an SPDX-License-Identifier line"
