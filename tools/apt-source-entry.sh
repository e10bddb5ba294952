#!/usr/bin/env bash
# Prints the deb822 "deb-src" entry that matches the machine's own Debian archive: the URI,
# suite and signing key of its first enabled "deb" entry for the release CODENAME with the
# "main" component, read from apt's own files (deb822 ".sources" or one-line ".list" form), so
# that source packages come from whichever mirror the machine already uses.
#
#   tools/apt-source-entry.sh CODENAME FILE...     (files in the order apt reads them)
#
# Exits 1 with a message when no such entry exists.
set -euo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: apt-source-entry.sh CODENAME FILE..." >&2
  exit 2
fi
codename=$1
shift

found=$(awk -v codename="$codename" '
  function has(list, word,    n, parts, i) {
    n = split(list, parts, /[ \t]+/)
    for (i = 1; i <= n; i++) if (parts[i] == word) return 1
    return 0
  }
  function firstWord(list,    parts) { split(list, parts, /[ \t]+/); return parts[1] }
  function emit(uri, key) { printf "%s\t%s\t%s\n", uri, codename, key; done = 1; exit 0 }
  function endStanza() {
    if (types != "" && has(types, "deb") && has(components, "main") && has(suites, codename) && tolower(enabled) != "no")
      emit(firstWord(uris), key)
    types = uris = suites = components = key = enabled = ""; field = ""
  }
  FNR == 1 { if (deb822) endStanza(); deb822 = (FILENAME ~ /\.sources$/) }
  # deb822: stanzas of "Field: value" lines; continuation lines start with white space.
  deb822 && /^[ \t]*#/ { next }
  deb822 && /^[ \t]*$/ { endStanza(); next }
  deb822 && /^[ \t]/ { if (field == "signed-by") key = key "\n" $0; next }
  deb822 {
    name = tolower($0); sub(/:.*/, "", name)
    value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
    field = name
    if (name == "types") types = value
    else if (name == "uris") uris = value
    else if (name == "suites") suites = value
    else if (name == "components") components = value
    else if (name == "signed-by") key = value
    else if (name == "enabled") enabled = value
    next
  }
  # One-line form: deb [options] uri suite component...
  {
    line = $0; sub(/#.*/, "", line)
    if (line !~ /^[ \t]*deb[ \t]/) next
    sub(/^[ \t]*deb[ \t]+/, "", line)
    options = ""
    if (line ~ /^\[/) { options = line; sub(/\].*/, "", options); sub(/^\[/, "", options); sub(/^[^]]*\][ \t]*/, "", line) }
    n = split(line, words, /[ \t]+/)
    if (n < 3 || words[2] != codename) next
    for (i = 3; i <= n; i++) if (words[i] == "main") {
      key = ""
      m = split(options, opts, /[ \t]+/)
      for (j = 1; j <= m; j++) if (opts[j] ~ /^signed-by=/) { key = opts[j]; sub(/^signed-by=/, "", key) }
      emit(words[1], key)
    }
  }
  END { if (!done && deb822) endStanza() }
' "$@")

if [ -z "$found" ]; then
  echo "apt-source-entry: no enabled \"deb\" entry for $codename with component main in: $*" >&2
  exit 1
fi
uri=${found%%$'\t'*}
rest=${found#*$'\t'}
suite=${rest%%$'\t'*}
key=${rest#*$'\t'}
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$suite"
# An inline key block starts on the next line, as continuation lines.
case "$key" in
  '') ;;
  $'\n'*) printf 'Signed-By:%s\n' "$key" ;;
  *) printf 'Signed-By: %s\n' "$key" ;;
esac
