#!/usr/bin/env bash
# The product's functions longer than a limit (default 120 lines), longest
# first: "lines file:line name". A function's lines run from its first line
# (its name, or its template line) to its closing brace, as universal-ctags
# finds them (--fields=+ne); the tests, benchmarks, fuzz targets, test
# helpers, the end-to-end scenarios and build tools are not product code.
#   tools/checks/long_functions.sh [limit]
set -euo pipefail
cd "$(dirname "$0")/../.."
limit=${1:-120}
git ls-files '*.cpp' '*.h' |
  grep -Ev '(^|/)tests/|^(bench|fuzz|testing|tools|school/e2e)/' |
  ctags -L - -x --languages=C++ --kinds-C++=f --fields=+ne --_xformat='%n %e %F %{scope}::%N' 2>/dev/null |
  awk -v limit="$limit" '$2 != "" { n = $2 - $1 + 1; if (n > limit) { sub(/^::/, "", $4); printf "%5d %s:%d %s\n", n, $3, $1, $4 } }' |
  sort -k1,1nr -k2
