# Sourced by every script of scripts/: where the sources are, where builds
# go and how many jobs they use, in one place.
#
#   root  the source tree (the folder above scripts/)
#   out   the build root: TRACKERCOMP_BUILD_ROOT, else build/ in the tree
#   jobs  parallel jobs of builds and test runs: TRACKERCOMP_JOBS, else the
#         machine's cores (on a shared machine, set it lower)
#
# A script that takes a build root as its argument overrides `out` itself.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${TRACKERCOMP_BUILD_ROOT:-$root/build}
jobs=${TRACKERCOMP_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "TRACKERCOMP_JOBS: a whole number of jobs from 1, not '$jobs'" >&2
  exit 2
fi

# configure_build DIR CMAKE_OPTION...: configures the build folder DIR with
# Ninja unless it is configured already (then the options it has stay);
# the log goes beside it, and is shown on failure.
configure_build() {
  local dir=$1
  shift
  [[ -f $dir/build.ninja ]] && return 0
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log" >&2
    return 1
  }
}

# The build of scripts/test's first suite, which scripts/dev and the
# stages that compare with it share.
normal_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)

# The shared library, as test-shared, test-python and the C#, C and Python
# comparisons load it, and the tool built against it (only test-shared
# builds that target).
shared_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON
  -DTRACKERCOMP_BUILD_TESTS=OFF -DTRACKERCOMP_BUILD_BENCH=OFF)
