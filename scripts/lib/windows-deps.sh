# Dependencies of the Windows cross-build, sourced by scripts/test-windows.
#
# Packages come from Debian through scripts/setup. TinyXML for the target is
# compiled from Debian's source package of tinyxml (with Debian's patches),
# which is fetched with apt's source download into the build folder; apt is
# pointed at private copies of the system's source lists and package lists,
# so the system's own lists stay untouched.

windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 googletest cmake ninja-build dpkg-dev
)

# Installs what the cross-build needs and the machine lacks.
windows_install_packages() {
  "$root/scripts/setup" "${windows_packages[@]}"
}

# The Wine loader: the `wine` launcher when the wine package is present,
# otherwise wine64's own loader.
windows_wine() {
  if command -v wine >/dev/null 2>&1; then
    command -v wine
  elif [[ -x /usr/lib/wine/wine64 ]]; then
    echo /usr/lib/wine/wine64
  else
    echo "test-windows: no Wine loader found" >&2
    return 1
  fi
}

# Wine's server, to stop it when the run is over.
windows_wineserver() {
  if command -v wineserver >/dev/null 2>&1; then
    command -v wineserver
  else
    echo /usr/lib/wine/wineserver64
  fi
}

# Prints the folder of TinyXML's unpacked sources under $1, fetching and
# unpacking them first when they are not there yet.
windows_tinyxml_source() {
  local dir=$1
  local found
  found=$(find "$dir" -maxdepth 2 -name tinyxml.h -path '*/tinyxml-*' 2>/dev/null | head -n 1)
  if [[ -n $found ]]; then
    dirname "$found"
    return 0
  fi

  local apt_dir="$dir/apt"
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/partial" "$apt_dir/cache/archives/partial"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  : >"$apt_dir/sources.list"
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
  fi
  local apt=(apt-get -q -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::Etc::SourceList=$apt_dir/sources.list"
             -o "Dir::State::Lists=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache")
  echo "== windows: fetching Debian's tinyxml source package" >&2
  "${apt[@]}" update >"$dir/apt-update.log" 2>&1 || { cat "$dir/apt-update.log" >&2; return 1; }
  (cd "$dir" && "${apt[@]}" source --download-only tinyxml >"$dir/apt-source.log" 2>&1) ||
    { cat "$dir/apt-source.log" >&2; return 1; }
  (cd "$dir" && dpkg-source -x tinyxml_*.dsc >"$dir/dpkg-source.log" 2>&1) ||
    { cat "$dir/dpkg-source.log" >&2; return 1; }
  found=$(find "$dir" -maxdepth 2 -name tinyxml.h -path '*/tinyxml-*' | head -n 1)
  if [[ -z $found ]]; then
    echo "test-windows: the tinyxml source package has no tinyxml.h" >&2
    return 1
  fi
  dirname "$found"
}
