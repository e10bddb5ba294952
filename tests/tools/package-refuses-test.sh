#!/usr/bin/env bash
# The release command refuses a tree with uncommitted changes before it builds anything, says
# why, and leaves no dist/ behind. Each case runs on a fresh clone of this checkout.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qp-package-test.XXXXXXXX")
trap 'rm -rf "$work"' EXIT

# name | how the clone is changed
cases=(
  "a changed file|echo '// changed' >> host/PluginIdentity.cpp"
  "a new file|touch new-notes.txt"
  "a staged deletion|git rm -q --cached README.md"
)
passed=0 failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name change <<<"$entry"
  clone="$work/clone-$passed-$failed"
  git clone -q "$root" "$clone"
  ( cd "$clone" && eval "$change" )
  if output=$(cd "$clone" && bash tools/package.sh 2>&1); then status=0; else status=$?; fi
  if [ "$status" = 1 ] && [[ "$output" == *"uncommitted changes"* ]] && [ ! -e "$clone/dist" ] &&
     [ ! -e "$clone/build" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name (exit $status)"
    printf '%s\n' "$output" | tail -n 5 | sed 's/^/  /'
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
