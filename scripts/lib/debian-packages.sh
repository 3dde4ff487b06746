# Debian packages of trackercomp, sourced by scripts/package.
#
# Two builds feed them: a shared one (the runtime library, and the CMake
# package and trackercomp.pc that point at it) and a static one (the static
# library for the development package, and the tool, which links the library
# statically). Each is installed into a staging folder with prefix /usr; the
# packages are put together from those with dpkg-deb, their dependencies
# found by dpkg-shlibdeps. The builds keep their debug information (the ABI
# check, scripts/check-abi, reads the shared library's); the packaged copies
# are stripped.
#
#   libtrackercomp<SOVERSION>  the shared library
#   libtrackercomp-dev         headers, static libraries, CMake package, trackercomp.pc
#   trackercomp                the tool, its manual page, the example files
#   python3-trackercomp        the Python package (when python/ has one)

debian_packages_needed=(dpkg-dev help2man lintian binutils python3-pip python3-setuptools python3-wheel)

debian_maintainer="trackercomp developers <trackercomp@example.org>"

# debian_build_trees OUT: configures, builds and stages both builds under OUT.
debian_build_trees() {
  local out=$1 kind
  local -a options
  for kind in shared static; do
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
             -DTRACKERCOMP_BUILD_TESTS=OFF -DTRACKERCOMP_BUILD_BENCH=OFF)
    if [[ $kind == shared ]]; then
      options+=(-DBUILD_SHARED_LIBS=ON -DTRACKERCOMP_BUILD_TOOLS=OFF)
    else
      options+=(-DBUILD_SHARED_LIBS=OFF -DTRACKERCOMP_BUILD_TOOLS=ON)
    fi
    echo "== package: $kind build"
    cmake -S "$root" -B "$out/$kind" -G Ninja "${options[@]}" >"$out/$kind.configure.log" 2>&1 ||
      { cat "$out/$kind.configure.log" >&2; return 1; }
    cmake --build "$out/$kind" -j "$jobs" >"$out/$kind.build.log" 2>&1 ||
      { tail -n 40 "$out/$kind.build.log" >&2; return 1; }
    rm -rf "$out/stage-$kind"
    DESTDIR="$out/stage-$kind" cmake --install "$out/$kind" >/dev/null
  done
}

# debian_copy FROM TO PATH...: copies the staged paths (relative to FROM)
# into the package tree TO, keeping symbolic links.
debian_copy() {
  local from=$1 to=$2 path
  shift 2
  for path in "$@"; do
    mkdir -p "$to/$(dirname "$path")"
    cp -a "$from/$path" "$to/$path"
  done
}

# debian_docs TREE PACKAGE: the copyright and changelog files every package
# carries in /usr/share/doc/PACKAGE.
debian_docs() {
  local tree=$1 package=$2
  local doc="$tree/usr/share/doc/$package"
  mkdir -p "$doc"
  cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: trackercomp
Upstream-Contact: $debian_maintainer

Files: *
Copyright: $(date -u -d "@$release_epoch" +%Y) trackercomp developers
License: proprietary
 All rights reserved. Distributed to tracker driver teams under their
 agreement with the trackercomp developers.
EOF
  # A native package's changelog, in Debian's format; the release notes
  # themselves are CHANGELOG.md.
  {
    echo "trackercomp ($version) stable; urgency=medium"
    echo
    echo "  * Release $version; the changes are listed in CHANGELOG.md of the sources."
    echo
    echo " -- $debian_maintainer  $(date -u -R -d "@$release_epoch")"
  } | gzip -9n >"$doc/changelog.gz"
  gzip -9nc "$root/CHANGELOG.md" >"$doc/CHANGELOG.md.gz"
}

# debian_finish TREE PACKAGE SECTION DESCRIPTION [DEPENDS]: writes the control
# files and builds the package into $packages.
debian_finish() {
  local tree=$1 package=$2 section=$3 description=$4 depends=${5:-}
  mkdir -p "$tree/DEBIAN"
  local size
  size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
  {
    echo "Package: $package"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $debian_maintainer"
    echo "Installed-Size: $size"
    [[ -n $depends ]] && echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Homepage: https://trackercomp.example.org/"
    echo "Description: $description"
  } >"$tree/DEBIAN/control"
  (cd "$tree" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
     xargs -0 -r md5sum) >"$tree/DEBIAN/md5sums"
  find "$tree" -type d -exec chmod 0755 {} +
  dpkg-deb --root-owner-group -Zxz --build "$tree" \
    "$packages/${package}_${version}_${arch}.deb" >/dev/null
  echo "package: $(basename "$packages/${package}_${version}_${arch}.deb")"
}

# debian_shlibdeps TREE FILE...: the Depends of the given ELF files, as
# dpkg-shlibdeps works them out (it reads a debian/control, made up here).
debian_shlibdeps() {
  local tree=$1
  shift
  local work="$tree.shlibdeps"
  rm -rf "$work"
  mkdir -p "$work/debian"
  printf 'Source: trackercomp\n\nPackage: x\nArchitecture: any\n' >"$work/debian/control"
  local -a files=() f
  for f in "$@"; do files+=("$tree/$f"); done
  (cd "$work" && dpkg-shlibdeps -O "${files[@]}" 2>"$work/log") | sed -n 's/^shlibs:Depends=//p'
  rm -rf "$work"
}

# debian_man_page TOOL TARGET: the manual page, made by help2man from the
# tool's --help and --version, with the --help text of every command added.
debian_man_page() {
  local tool=$1 target=$2
  local include="$target.h2m"
  {
    echo "[COMMANDS]"
    debian_help_section "$tool"
  } >"$include"
  help2man --no-info --section=1 --name="laser tracker compensation tool" \
    --include="$include" --output="$target" "$tool"
  rm -f "$include"
}

# The --help of each command under the given one (words after the tool),
# depth first; each as a sub-heading with the text kept as it is.
debian_help_section() {
  local tool=$1
  shift
  local help
  help=$("$tool" "$@" --help)
  if [[ $# -gt 0 ]]; then
    echo ".SS \"$*\""
    echo ".nf"
    # roff: a backslash is \e, and a line must not start with . or '
    printf '%s\n' "$help" | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    echo ".fi"
  fi
  local command
  for command in $(printf '%s\n' "$help" | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}'); do
    debian_help_section "$tool" "$@" "$command"
  done
}

# debian_strip FILE...: debug information does not go into the packages.
debian_strip() {
  local f
  for f in "$@"; do
    case $f in
      *.a) strip --strip-debug --remove-section=.comment --enable-deterministic-archives "$f" ;;
      *.so*) strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f" ;;
      *) strip --remove-section=.comment --remove-section=.note "$f" ;;
    esac
  done
}

# debian_packages OUT PACKAGES: the whole Linux set.
debian_packages() {
  local out=$1
  packages=$2
  "$root/scripts/setup" "${debian_packages_needed[@]}"
  arch=$(dpkg --print-architecture)
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  mkdir -p "$out" "$packages"
  rm -f "$packages"/*.deb
  debian_build_trees "$out"
  # shellcheck disable=SC1090,SC1091
  source "$out/shared/release.env"    # version, soversion
  release_epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
  local lib="usr/lib/$multiarch" shared="$out/stage-shared" static="$out/stage-static"
  local tree

  # The runtime library.
  local runtime="libtrackercomp$soversion"
  tree="$out/tree-$runtime"
  rm -rf "$tree"
  debian_copy "$shared" "$tree" "$lib/libtrackercomp.so.$soversion" "$lib/libtrackercomp.so.$version"
  debian_strip "$tree/$lib/libtrackercomp.so.$version"
  debian_docs "$tree" "$runtime"
  mkdir -p "$tree/DEBIAN"
  echo "libtrackercomp $soversion $runtime (>= $version)" >"$tree/DEBIAN/shlibs"
  echo "activate-noawait ldconfig" >"$tree/DEBIAN/triggers"
  chmod 0644 "$tree/$lib/libtrackercomp.so.$version"
  debian_finish "$tree" "$runtime" libs "laser tracker compensation library
 The compensation library of a portable laser tracker: a driver derives its
 tracker class from the library's, feeds raw encoder, level, photo-sensor and
 ADM samples and reads compensated angles and distances. It also reads and
 rewrites the tracker's parameter files.
 .
 This package holds the shared library." \
    "$(debian_shlibdeps "$tree" "$lib/libtrackercomp.so.$version")"

  # Headers, the static libraries, the CMake package and trackercomp.pc of
  # the shared build (find_package and pkg-config then link the shared one).
  tree="$out/tree-libtrackercomp-dev"
  rm -rf "$tree"
  debian_copy "$shared" "$tree" usr/include/trackercomp "$lib/libtrackercomp.so" \
    "$lib/cmake/trackercomp" "$lib/pkgconfig/trackercomp.pc"
  debian_copy "$static" "$tree" "$lib/libtrackercomp.a" "$lib/libtrackercomp_utility.a"
  debian_strip "$tree/$lib/libtrackercomp.a" "$tree/$lib/libtrackercomp_utility.a"
  debian_docs "$tree" libtrackercomp-dev
  debian_finish "$tree" libtrackercomp-dev libdevel "laser tracker compensation library (development files)
 The compensation library of a portable laser tracker.
 .
 This package holds the headers, the static library, the CMake package
 (find_package(trackercomp)) and the pkg-config file trackercomp.pc." \
    "$runtime (= $version), libtinyxml-dev"

  # The tool, its manual page and the example files it works on.
  tree="$out/tree-trackercomp"
  rm -rf "$tree"
  debian_copy "$static" "$tree" usr/bin/trackercomp
  debian_copy "$static" "$tree" usr/share/trackercomp
  debian_strip "$tree/usr/bin/trackercomp"
  mkdir -p "$tree/usr/share/man/man1"
  debian_man_page "$out/static/tools/trackercomp" "$tree/usr/share/man/man1/trackercomp.1"
  gzip -9n "$tree/usr/share/man/man1/trackercomp.1"
  debian_docs "$tree" trackercomp
  # PLplot loads its cairo output driver at run time; no library dependency
  # shows it.
  debian_finish "$tree" trackercomp science "laser tracker compensation tool
 Inspects and checks PRM parameter files, replays ADM sessions, evaluates
 and plots landform surfaces, fits the ADM fly calibration, and converts
 air conditions and angles with the trackercomp compensation library.
 Plots are written as PNG and SVG." \
    "$(debian_shlibdeps "$tree" usr/bin/trackercomp), plplot-driver-cairo"

  if [[ -f $root/python/setup.py ]]; then
    debian_python_package "$out" "$runtime"
  fi
}

# debian_python_package OUT RUNTIME: the Python package, pure Python on the
# system's library (ctypes finds libtrackercomp.so.N through ldconfig), so
# it carries no library of its own.
debian_python_package() {
  local out=$1 runtime=$2
  local tree="$out/tree-python3-trackercomp"
  local staged="$out/stage-python"
  rm -rf "$tree" "$staged"
  TRACKERCOMP_LIBRARY=none /usr/bin/python3 -m pip install --quiet --no-build-isolation --no-deps \
    --no-index --no-cache-dir --no-compile --root "$staged" --prefix /usr "$root/python" \
    >"$out/python.log" 2>&1 || { cat "$out/python.log" >&2; return 1; }
  # Debian's pip puts what it installs under /usr/local; a package's place is
  # /usr/lib/python3/dist-packages, without pip's own records.
  local site
  site=$(find "$staged" -type d -name dist-packages | head -n 1)
  mkdir -p "$tree/usr/lib/python3"
  cp -r "$site" "$tree/usr/lib/python3/dist-packages"
  rm -f "$tree"/usr/lib/python3/dist-packages/*.dist-info/{RECORD,REQUESTED,INSTALLER,direct_url.json}
  find "$tree" -name __pycache__ -prune -exec rm -rf {} +
  if [[ -n $(find "$tree" -name '*.so*' -print -quit) ]]; then
    echo "package: the Python package carries a library; it must use the system's" >&2
    return 1
  fi
  find "$tree" -type f -exec chmod 0644 {} +
  debian_docs "$tree" python3-trackercomp
  local saved_arch=$arch
  arch=all
  debian_finish "$tree" python3-trackercomp python "laser tracker compensation library (Python 3)
 numpy interface to the trackercomp compensation library: trackers, PRM
 files, landform surfaces, air factors and ADM sample files, one library call
 per array." \
    "python3:any (>= 3.8), python3-numpy, $runtime (= $version)"
  arch=$saved_arch
}
