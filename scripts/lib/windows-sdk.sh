# The Windows SDK zip, sourced by scripts/package after windows-deps.sh.
#
#   bin/trackercomp.dll            the library (version resource inside)
#   bin/trackercomp.exe            the tool, linked statically (PLplot, SVG plots)
#   lib/libtrackercomp.dll.a       MinGW's import library
#   lib/trackercomp.lib            the Microsoft-format import library
#   lib/cmake/trackercomp/         the CMake package, for MinGW consumers
#   include/trackercomp/           the C++ and C headers
#   share/trackercomp/examples/    the example files
#   share/plplot/                  PLplot's font and colour-map files, for the tool
#   share/doc/                     the changelog and the licences of what the tool contains
#
# The cross-built dependencies (TinyXML's and PLplot's sources and PLplot's
# build) are kept in build/windows/deps between runs, shared with
# scripts/test-windows.

windows_sdk_packages=(zip unzip llvm libcli11-dev libz-mingw-w64-dev)

# windows_sdk OUT PACKAGES: builds the SDK under OUT, the zip into PACKAGES;
# prints the zip's path last.
windows_sdk() {
  local out=$1
  local packages=$2
  windows_install_packages
  "$root/scripts/setup" "${windows_sdk_packages[@]}"
  local deps="${TRACKERCOMP_BUILD_ROOT:-$root/build}/windows/deps"
  mkdir -p "$out" "$packages" "$deps"
  local tinyxml plplot
  tinyxml=$(windows_tinyxml_source "$deps")
  plplot=$(windows_plplot "$deps")
  # CLI11 is header-only; its folder alone, so that no other host header is
  # on the cross build's include path.
  local cli11="$deps/cli11/include"
  rm -rf "$cli11"
  mkdir -p "$cli11"
  cp -r /usr/include/CLI "$cli11/"

  local cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
    -DTRACKERCOMP_TINYXML_SOURCE_DIR="$tinyxml" -DCMAKE_BUILD_TYPE=Release
    -DTRACKERCOMP_BUILD_TESTS=OFF -DTRACKERCOMP_BUILD_BENCH=OFF)
  echo "== package --windows: the DLL"
  cmake -S "$root" -B "$out/dll" "${cross[@]}" -DBUILD_SHARED_LIBS=ON \
    -DTRACKERCOMP_BUILD_TOOLS=OFF >"$out/dll.configure.log" 2>&1 ||
    { cat "$out/dll.configure.log" >&2; return 1; }
  cmake --build "$out/dll" -j "$jobs" >"$out/dll.build.log" 2>&1 ||
    { tail -n 40 "$out/dll.build.log" >&2; return 1; }
  echo "== package --windows: the tool"
  cmake -S "$root" -B "$out/tool" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DTRACKERCOMP_BUILD_TOOLS=ON -DTRACKERCOMP_PLPLOT_PREFIX="$plplot" \
    -DTRACKERCOMP_CLI11_INCLUDE="$cli11" >"$out/tool.configure.log" 2>&1 ||
    { cat "$out/tool.configure.log" >&2; return 1; }
  cmake --build "$out/tool" -j "$jobs" --target trackercomp_cli >"$out/tool.build.log" 2>&1 ||
    { tail -n 40 "$out/tool.build.log" >&2; return 1; }

  local version soversion
  # shellcheck disable=SC1091
  source "$out/dll/release.env"
  local name="trackercomp-$version-windows-x86_64"
  local sdk="$out/$name"
  rm -rf "$sdk"
  cmake --install "$out/dll" --prefix "$sdk" >/dev/null
  cp "$out/tool/bin/trackercomp.exe" "$sdk/bin/"
  x86_64-w64-mingw32-strip "$sdk/bin/trackercomp.exe" "$sdk/bin/trackercomp.dll"
  if [[ ! -f $sdk/lib/trackercomp.lib ]]; then
    echo "package --windows: the DLL build installed no lib/trackercomp.lib" >&2
    return 1
  fi
  if [[ ! -f $sdk/share/trackercomp/examples/example.prm ]]; then
    echo "package --windows: the DLL build installed no example files" >&2
    return 1
  fi
  mkdir -p "$sdk/share/plplot" "$sdk/share/doc/third-party"
  cp "$plplot"/share/plplot*/*.fnt "$plplot"/share/plplot*/*.pal "$sdk/share/plplot/"
  cp "$root/CHANGELOG.md" "$sdk/share/doc/"
  cp "$plplot/share/doc/plplot/COPYING.LIB" "$sdk/share/doc/third-party/PLplot-COPYING.LIB"
  cp /usr/share/doc/libcli11-dev/copyright "$sdk/share/doc/third-party/CLI11-copyright"
  cp "$tinyxml/readme.txt" "$sdk/share/doc/third-party/TinyXML-readme.txt" 2>/dev/null || true
  windows_sdk_readme "$version" >"$sdk/README.txt"
  # Text files in the zip end their lines as Windows does.
  sed -i 's/$/\r/' "$sdk/README.txt"

  local zip="$packages/$name.zip"
  rm -f "$zip"
  (cd "$out" && zip -qrX "$zip" "$name")
  echo "package: $(basename "$zip")"
}

windows_sdk_readme() {
  local version=$1
  cat <<EOF
trackercomp $version for Windows x86-64

bin\\trackercomp.dll           the library; put it beside the driver program
bin\\trackercomp.exe           the command-line tool (run 'trackercomp --help')
lib\\libtrackercomp.dll.a      import library for MinGW-w64 (GCC)
lib\\trackercomp.lib           import library in Microsoft format of the C interface
                              (include\\trackercomp\\trackercomp_c.h), for other compilers
lib\\cmake\\trackercomp        CMake package: find_package(trackercomp CONFIG)
                              with -Dtrackercomp_DIR=<this folder>\\lib\\cmake\\trackercomp
include\\trackercomp           headers: trackercomp.h (C++), trackercomp_c.h (C)
share\\trackercomp\\examples   the example tracker's files
share\\plplot                  the plotting library's fonts, found by the tool

The C++ interface follows MinGW-w64's C++ ABI (GCC, posix threads); other
compilers use the C interface. The tool draws its plots as SVG; PNG output
is not available in this build.
EOF
}
