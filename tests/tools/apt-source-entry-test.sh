#!/usr/bin/env bash
# The deb-src entry install-deps derives from apt's own files: each case names the files in the
# order apt reads them and the entry expected (a file under apt-sources/expected), or "refused".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool="$here/../../tools/apt-source-entry.sh"
samples="$here/apt-sources"

# name | files | expected
cases=(
  "deb822 with two suites and a comment|deb822-two-suites.sources|deb822-two-suites.sources"
  "deb822: disabled and source-only stanzas skipped, first URI, inline key kept|deb822-disabled-first.sources|deb822-disabled-first.sources"
  "one-line: comments, deb-src and other suites skipped, signed-by option kept|one-line.list|one-line.sources"
  "one-line without a key|one-line-no-key.list|one-line-no-key.sources"
  "the first file that has one wins|other-release.list one-line-no-key.list deb822-two-suites.sources|one-line-no-key.sources"
  "other releases and components only|other-release.list|refused"
)

passed=0 failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name files expected <<<"$entry"
  args=()
  for f in $files; do args+=("$samples/$f"); done
  if output=$(bash "$tool" bookworm "${args[@]}" 2>/dev/null); then status=0; else status=$?; fi
  if [ "$expected" = refused ]; then
    if [ "$status" = 1 ] && [ -z "$output" ]; then ok=1; else ok=0; fi
  else
    if [ "$status" = 0 ] && [ "$output" = "$(cat "$samples/expected/$expected")" ]; then ok=1; else ok=0; fi
  fi
  if [ "$ok" = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name (exit $status)"
    printf '%s\n' "$output" | sed 's/^/  got: /'
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
