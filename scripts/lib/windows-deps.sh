# Dependencies of the Windows cross-build, sourced by scripts/test-windows.
#
# Packages come from Debian through scripts/setup. TinyXML for the target is
# compiled from Debian's source package of tinyxml (with Debian's patches),
# which is fetched with apt's source download into the build folder; apt is
# pointed at private copies of the system's source lists and package lists,
# so the system's own lists stay untouched.

# llvm brings llvm-dlltool, which the DLL's configure looks for to make the
# Microsoft-format import library: it must be there before the first
# configure, or the build silently leaves that library out.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 googletest cmake ninja-build dpkg-dev llvm libeigen3-dev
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

# windows_source_package NAME DIR: downloads Debian's source package NAME
# into DIR and unpacks it there with Debian's patches applied. When the
# mirror has the package's upstream tarball but not its Debian part, the
# upstream sources are unpacked as they are (apt has checked the tarball
# against the signed source index either way).
windows_source_package() {
  local name=$1 dir=$2
  local apt_dir="$dir/apt"
  if [[ ! -f $apt_dir/updated ]]; then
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
  fi
  local apt=(apt-get -q -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::Etc::SourceList=$apt_dir/sources.list"
             -o "Dir::State::Lists=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache")
  echo "== windows: fetching Debian's $name source package" >&2
  if [[ ! -f $apt_dir/updated ]]; then
    "${apt[@]}" update >"$dir/apt-update.log" 2>&1 || { cat "$dir/apt-update.log" >&2; return 1; }
    touch "$apt_dir/updated"
  fi
  local log="$dir/$name-source.log"
  (cd "$dir" && "${apt[@]}" source --download-only "$name") >"$log" 2>&1 || true
  if (cd "$dir" && dpkg-source -x "${name}"_*.dsc) >>"$log" 2>&1; then
    return 0
  fi
  local orig
  orig=$(find "$dir" -maxdepth 1 -name "${name}_*.orig.tar.*" | head -n 1)
  if [[ -z $orig ]]; then
    cat "$log" >&2
    return 1
  fi
  echo "== windows: $name: Debian's part is not on the mirror; upstream sources as Debian ships them" >&2
  tar -C "$dir" -xf "$orig"
}

# Prints the folder of TinyXML's unpacked sources under $1, fetching and
# unpacking them first when they are not there yet.
windows_tinyxml_source() {
  local dir=$1
  local found
  found=$(find "$dir" -maxdepth 2 -name tinyxml.h -path '*/tinyxml-*' 2>/dev/null | head -n 1)
  if [[ -z $found ]]; then
    windows_source_package tinyxml "$dir" || return 1
    found=$(find "$dir" -maxdepth 2 -name tinyxml.h -path '*/tinyxml-*' | head -n 1)
  fi
  if [[ -z $found ]]; then
    echo "test-windows: the tinyxml source package has no tinyxml.h" >&2
    return 1
  fi
  dirname "$found"
}

# Prints the prefix of PLplot cross-built for the target under $1 (static
# libraries, headers, font files), building it first when it is not there.
# Only PLplot's C core with its own SVG driver: no cairo, no bindings. PLplot
# generates some of its sources with programs of its own, which a cross build
# takes from a native build of just those programs.
windows_plplot() {
  local dir=$1
  local prefix="$dir/plplot"
  if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    return 0
  fi
  local source
  source=$(find "$dir" -maxdepth 1 -type d -name 'plplot-*' | head -n 1)
  if [[ -z $source ]]; then
    windows_source_package plplot "$dir" || return 1
    source=$(find "$dir" -maxdepth 1 -type d -name 'plplot-*' | head -n 1)
  fi
  [[ -n $source ]] || { echo "test-windows: no plplot sources unpacked" >&2; return 1; }
  # Debian's repacked tarball drops the web-site folder that the top
  # CMakeLists.txt still adds.
  if [[ ! -f $source/www/CMakeLists.txt ]]; then
    mkdir -p "$source/www"
    : >"$source/www/CMakeLists.txt"
  fi
  echo "== windows: cross-building PLplot (kept in $prefix)" >&2
  local options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DDEFAULT_NO_BINDINGS=ON -DDEFAULT_NO_DEVICES=ON -DPLD_svg=ON -DENABLE_DYNDRIVERS=OFF
    -DBUILD_TEST=OFF -DBUILD_DOC=OFF -DPL_HAVE_QHULL=OFF -DWITH_CSA=OFF -DHAVE_SHAPELIB=OFF
    -DPL_HAVE_PTHREAD=OFF)
  local log="$dir/plplot-build.log"
  rm -rf "$dir/plplot-native" "$dir/plplot-cross" "$prefix"
  {
    cmake -S "$source" -B "$dir/plplot-native" "${options[@]}" &&
    cmake --build "$dir/plplot-native" --target plhershey-unicode-gen tai-utc-gen deltaT-gen &&
    cmake -S "$source" -B "$dir/plplot-cross" "${options[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
      -DCMAKE_NATIVE_BINARY_DIR="$dir/plplot-native" -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build "$dir/plplot-cross" -j "${jobs:-2}" --target install
  } >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
  rm -rf "$dir/plplot-native" "$dir/plplot-cross"
  touch "$prefix/.complete"
  echo "$prefix"
}
