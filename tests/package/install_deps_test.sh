# tools/install-deps on a machine that has every package: each call appends
# its own heading to build/install-deps.log, and when npm cannot install the
# G-code tests' second reader (here an npm that always fails, as without a
# registry) it says so in one line, leaves nothing half installed and ends
# with status 0, so that the build and every other test go on.
# Usage: bash install_deps_test.sh BUILD_DIR   (the build folder is not used)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
source_dir=$(cd "$here/../.." && pwd)
e2e_require dpkg-query locale
# With a package missing the script would call apt-get.
while read -r package; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    e2e_fail "$package is not installed (run tools/install-deps)"
done < <(bash "$source_dir/tools/install-deps" --list test)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/domino-install-deps.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"
mkdir -p "$tree/tools" "$tree/tests/export/gcode-reader" "$scratch/bin"
cp "$source_dir/tools/install-deps" "$source_dir/tools/as-tree-owner" "$tree/tools/"
cp "$source_dir"/tests/export/gcode-reader/package*.json "$tree/tests/export/gcode-reader/"
cat >"$scratch/bin/npm" <<'NPM'
#!/bin/sh
mkdir -p node_modules/gcode-toolpath
echo "npm ERR! code EAI_AGAIN: request to the registry failed" >&2
exit 1
NPM
chmod +x "$scratch/bin/npm"
log="$tree/build/install-deps.log"

for call in 1 2; do
  if ! PATH="$scratch/bin:$PATH" bash "$tree/tools/install-deps" test >"$scratch/out" 2>"$scratch/err"; then
    cat "$scratch/out" "$scratch/err" >&2
    e2e_fail "install-deps failed when only the second reader could not be installed"
  fi
  lines=$(grep -c . "$scratch/err" || true)
  [ "$lines" -eq 1 ] || { cat "$scratch/err" >&2; e2e_fail "call $call: $lines lines on standard error, expected one"; }
  grep -q "second reader is not installed (npm ci failed; see $log); going on without it" "$scratch/err" ||
    { cat "$scratch/err" >&2; e2e_fail "call $call does not say that the reader is not installed"; }
  [ ! -e "$tree/tests/export/gcode-reader/node_modules" ] || e2e_fail "call $call left a half-installed reader"
done
bash "$tree/tools/install-deps" run >/dev/null

headings=$(grep -c '^=== install-deps ' "$log" || true)
[ "$headings" -eq 3 ] || { cat "$log" >&2; e2e_fail "the log holds $headings headings for 3 calls"; }
[ "$(grep -c 'EAI_AGAIN' "$log")" -eq 2 ] || { cat "$log" >&2; e2e_fail "the log does not keep npm's output of both calls"; }
grep -q '^=== install-deps run, ' "$log" || e2e_fail "the run set's call has no heading"
e2e_log "PASS"
