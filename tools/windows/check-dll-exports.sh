#!/usr/bin/env bash
# Checks a Windows build of the plugin: an x86-64 DLL that exports exactly plugMain and
# SetLogCallback (undecorated) and imports no mingw runtime DLL, so it loads on a clean Windows
# where no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll sits beside it.
#
#   tools/windows/check-dll-exports.sh <QelPapertwine.dll>
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 <plugin.dll>" >&2
  exit 2
fi
dll=$1
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null 2>&1 || { echo "check-dll-exports: $objdump not found (install binutils-mingw-w64-x86-64)" >&2; exit 2; }
[ -f "$dll" ] || { echo "check-dll-exports: no such file: $dll" >&2; exit 1; }

failures=()

header=$("$objdump" -f "$dll" 2>&1) || { echo "check-dll-exports: $dll is not a PE file: $header" >&2; exit 1; }
grep -q 'file format pei-x86-64' <<<"$header" || failures+=("not an x86-64 PE image")

dump=$("$objdump" -p "$dll")
sed -n '/^Characteristics/,/^$/p' <<<"$dump" | grep -qw DLL || failures+=("not a DLL")

# Export names are the entries of the "[Ordinal/Name Pointer] Table".
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*/\1/p' | sort)
expected=$(printf '%s\n' SetLogCallback plugMain | sort)
if [ "$exports" != "$expected" ]; then
  failures+=("exports are [$(echo $exports)], expected exactly [$(echo $expected)]")
fi

imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump")
# Windows system DLLs are never named lib*.dll; mingw's runtime DLLs all are.
runtime=$(grep -Ei '^lib.*\.dll$' <<<"$imports" || true)
if [ -n "$runtime" ]; then
  failures+=("imports runtime DLLs that a clean Windows lacks: $(echo $runtime) (link with -static)")
fi

if [ "${#failures[@]}" -gt 0 ]; then
  for failure in "${failures[@]}"; do echo "check-dll-exports: $dll: $failure" >&2; done
  exit 1
fi
echo "check-dll-exports: $dll exports $(echo $exports), imports $(echo $imports)"
