# The release build with the run set alone: configured with the release
# preset in a scratch folder, on a PATH from which the programs of the
# packages that only the test set installs (tools/install-deps --list) are
# hidden, help2man and netpbm's pamtopng among them, it builds the program,
# its icon pictures and the benchmark report, says that the manual page and
# the PNG icons are skipped, and its install stops, before copying anything,
# with a message naming help2man's package. It compiles no test: GoogleTest
# (of the test set) is neither looked for nor included by any of its objects.
# Usage: bash run_set_test.sh BUILD_DIR   (the build folder is not used)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
source_dir=$(cd "$here/../.." && pwd)
e2e_require dpkg-query cmake ninja
scratch=$(mktemp -d "${TMPDIR:-/tmp}/domino-run-set.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The files of the packages that the test set adds to the run set, as
# installed and as their links lead.
mapfile -t run_set < <(bash "$source_dir/tools/install-deps" --list run)
mapfile -t test_set < <(bash "$source_dir/tools/install-deps" --list test)
hidden="$scratch/hidden-files"
: >"$hidden"
for package in "${test_set[@]}"; do
  if [[ " ${run_set[*]} " != *" $package "* ]]; then
    dpkg-query -L "$package" 2>/dev/null >>"$hidden" || true
  fi
done
mapfile -t listed <"$hidden"
if [ ${#listed[@]} -gt 0 ]; then
  realpath -q -e -- "${listed[@]}" >>"$hidden" 2>/dev/null || true
fi

# A PATH of one folder: a link to each program of the current PATH that is
# none of those files (by its own name or by what it leads to).
bin="$scratch/bin"
mkdir "$bin"
IFS=: read -r -a path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  [ -d "$dir" ] || continue
  for program in "$dir"/*; do
    name=${program##*/}
    [ -x "$program" ] && [ ! -d "$program" ] && [ ! -e "$bin/$name" ] && [ ! -L "$bin/$name" ] || continue
    if grep -qxF -e "$program" -e "$(realpath -q -- "$program" || echo "$program")" "$hidden"; then
      continue
    fi
    ln -s "$program" "$bin/$name"
  done
done
for tool in help2man pamtopng; do
  if PATH="$bin" command -v "$tool" >/dev/null; then
    e2e_fail "$tool is still on the scratch PATH"
  fi
done

build="$scratch/build"
cmake_program=$(command -v cmake)
if ! (cd "$source_dir" && PATH="$bin" "$cmake_program" --preset release -B "$build") >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log" >&2
  e2e_fail "the release build does not configure with the run set alone"
fi
for note in "help2man not found: the manual page is skipped" "pamtopng not found: the PNG icons are skipped"; do
  grep -qF "$note" "$scratch/configure.log" || {
    cat "$scratch/configure.log" >&2
    e2e_fail "the configuration does not say '$note'"
  }
done
grep -qx 'BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt" || e2e_fail "the release preset builds the tests"
if grep -iE '^(GTest|GTEST|GMock|GMOCK)[A-Za-z_]*[:=]' "$build/CMakeCache.txt" >&2; then
  e2e_fail "the release build looked for GoogleTest"
fi
if ! PATH="$bin" "$cmake_program" --build "$build" >"$scratch/build.log" 2>&1; then
  tail -n 40 "$scratch/build.log" >&2
  e2e_fail "the release build does not build with the run set alone"
fi
[ -x "$build/export_report" ] || e2e_fail "the release build made no export_report for make bench"
if ls "$build"/*_test >/dev/null 2>&1; then
  e2e_fail "the release build compiled tests: $(ls "$build"/*_test | head -n 3)"
fi
# What every object of the build included, as the compiler reported it.
ninja -C "$build" -t deps >"$scratch/deps.txt"
[ -s "$scratch/deps.txt" ] || e2e_fail "ninja reports no included headers"
if grep -E '/(gtest|gmock)/' "$scratch/deps.txt" | head -n 3 >&2; then
  e2e_fail "an object of the release build includes GoogleTest"
fi
version=$(env -u DISPLAY "$build/domino" --version)
[[ "$version" =~ ^domino\ [0-9] ]] || e2e_fail "the program built printed '$version' for --version"
[ -s "$build/packaging/domino.svg" ] || e2e_fail "the scalable icon was not drawn"
for skipped in domino.1.gz icon-32.png; do
  [ ! -e "$build/packaging/$skipped" ] || e2e_fail "$skipped was made without its tool"
done

if PATH="$bin" "$cmake_program" --install "$build" --prefix "$scratch/root" >"$scratch/install.log" 2>&1; then
  e2e_fail "the install went through without the manual page"
fi
grep -qF "Install the Debian package 'help2man'" "$scratch/install.log" || {
  cat "$scratch/install.log" >&2
  e2e_fail "the failed install does not name help2man's package"
}
[ ! -e "$scratch/root" ] || e2e_fail "the failed install copied files: $(find "$scratch/root" -type f | head -n 3)"
e2e_log "PASS"
