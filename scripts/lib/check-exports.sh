#!/usr/bin/env bash
# Checks a built library's export table against the public API:
#
#   check-exports.sh so  <libtrackercomp.so>   <trackercomp_c.h>
#   check-exports.sh dll <trackercomp.dll>     <trackercomp_c.h> [<trackercomp.lib>]
#
# With the DLL's Microsoft-format import library, its import stubs must be
# those of the same C functions, no more and no fewer.
#
# Every function the C header declares must be exported under its plain
# name, no other plain name may be, and every C++ symbol must belong to the
# documented classes of include/trackercomp/ (or the ZORVIN namespace) or be
# one of the free functions the version script names, each of which must be
# exported: internal helpers, test seams and standard-library instances stay
# hidden.
set -euo pipefail

kind=$1 library=$2 header=$3 import_library=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -o 'TC_API [^(]*\btc_[a-z0-9_]*(' "$header" | grep -o 'tc_[a-z0-9_]*' | sort -u \
  >"$work/declared"
case $kind in
  so)
    nm -D --defined-only --format=posix "$library" | awk '{print $1}' | sed 's/@.*//' |
      grep -vx 'TRACKERCOMP_1' | sort -u >"$work/exported"
    ;;
  dll)
    # The name column of the export table's name-pointer section.
    x86_64-w64-mingw32-objdump -p "$library" |
      awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\s*$/ {on=0} on' |
      sed -E 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+//' | sort -u >"$work/exported"
    ;;
  *) echo "check-exports: unknown kind $kind" >&2; exit 2 ;;
esac
[[ -s $work/exported ]] || { echo "check-exports: no exports read from $library" >&2; exit 1; }

grep '^tc_' "$work/exported" >"$work/exported-c" || true
status=0
if ! diff -u "$work/declared" "$work/exported-c" >"$work/c.diff"; then
  echo "check-exports: the C functions exported differ from trackercomp_c.h (- declared only, + exported only):" >&2
  grep '^[-+]tc_' "$work/c.diff" >&2
  status=1
fi

# The public classes ("Class::*;") and free functions ("space::name*;") are
# those the Linux version script exports; the DLL, which exports by its own
# declarations, is held to the same lists.
map="$(dirname "$0")/../../cmake/exports.map"
classes=$(sed -n 's/^ *\([A-Za-z_][A-Za-z_:]*\)::\*;$/\1/p' "$map" | paste -sd'|')
[[ -n $classes ]] || { echo "check-exports: no classes read from $map" >&2; exit 1; }
sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\(::[A-Za-z_][A-Za-z0-9_]*\)\{1,\}\)\*;$/\1/p' "$map" \
  >"$work/functions"
grep -v '^tc_' "$work/exported" | c++filt >"$work/cxx" || true
grep -Ev "^((vtable|typeinfo|typeinfo name|VTT|construction vtable) for )?($classes)::" "$work/cxx" \
  >"$work/outside-classes" || true
if [[ -s $work/functions ]]; then
  # A function that returns a std::string carries the ABI tag of the
  # library's string: "name[abi:cxx11](...)".
  tag='(\[abi:[a-z0-9]+\])*\('
  grep -Ev "^($(paste -sd'|' "$work/functions"))$tag" "$work/outside-classes" >"$work/leaks" || true
  while read -r function; do
    if ! grep -Eq "^$function$tag" "$work/cxx"; then
      echo "check-exports: $function, named in $(basename "$map"), is not exported" \
        "(is it declared with TRACKERCOMP_API?)" >&2
      status=1
    fi
  done <"$work/functions"
else
  cp "$work/outside-classes" "$work/leaks"
fi
if [[ -s $work/leaks ]]; then
  echo "check-exports: $(wc -l <"$work/leaks") symbols outside the public API are exported:" >&2
  head -n 30 "$work/leaks" >&2
  status=1
fi
if [[ -n $import_library ]]; then
  [[ -f $import_library ]] || { echo "check-exports: no import library $import_library" >&2; exit 1; }
  llvm-nm "$import_library" 2>/dev/null | sed -n 's/.* T \(tc_.*\)/\1/p' | sort -u >"$work/imported"
  if ! diff -u "$work/declared" "$work/imported" >"$work/lib.diff"; then
    echo "check-exports: $(basename "$import_library") does not hold the C functions of trackercomp_c.h (- declared only, + in the library only):" >&2
    grep '^[-+]tc_' "$work/lib.diff" >&2
    status=1
  else
    echo "import library: the $(wc -l <"$work/imported") C functions"
  fi
fi
if [[ $status -eq 0 ]]; then
  echo "exports: $(wc -l <"$work/declared") C functions by plain name, $(wc -l <"$work/cxx") C++ symbols of the public classes and functions, nothing else"
fi
exit $status
