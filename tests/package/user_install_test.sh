# `sudo make install` in a user's tree, then `make package` as that user: on
# a copy of this tree that the ordinary user nobody (65534) owns, root's
# `make install` (into a DESTDIR) builds as nobody and only copies, so that
# nothing in the tree is root's afterwards, and nobody's `make package` then
# builds the .deb. Needs root (setpriv to nobody); skips without it.
# Usage: bash user_install_test.sh BUILD_DIR   (the build folder is not used)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
source_dir=$(cd "$here/../.." && pwd)
e2e_require setpriv make cmake ninja tar help2man pamtopng cpack dpkg-shlibdeps
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: root is needed to install for another user (run as root, as CI does)"
  exit 77
fi
# Every package of the test set, so that neither make target calls apt-get.
while read -r package; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    e2e_fail "$package is not installed (run tools/install-deps)"
done < <(bash "$source_dir/tools/install-deps" --list test)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/domino-user-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"
mkdir "$tree" "$scratch/home"
(cd "$source_dir" && tar --exclude=./build --exclude=./out -cf - .) | tar -xf - -C "$tree"
chown -R 65534:65534 "$tree" "$scratch/home"
chmod 755 "$scratch"

# Root's install, as `sudo make install` runs it (SUDO_USER as sudo sets it).
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
if ! env SUDO_USER=nobody make -C "$tree" install JOBS="$jobs" DESTDIR="$scratch/root" PREFIX=/usr/local \
  >"$scratch/install.log" 2>&1; then
  tail -n 40 "$scratch/install.log" >&2
  e2e_fail "make install as root failed"
fi
[ -x "$scratch/root/usr/local/bin/domino" ] || e2e_fail "make install installed no /usr/local/bin/domino"
[ -f "$scratch/root/usr/local/share/man/man1/domino.1.gz" ] || e2e_fail "make install installed no manual page"
rooted=$(find "$tree" -user 0 | head -n 5)
[ -z "$rooted" ] || e2e_fail "make install left files of root in the tree: $rooted"
grep -q '/usr/local/bin/domino$' "$tree/build/release/install_manifest.txt" ||
  e2e_fail "install_manifest.txt does not list the installed program"

# The user's package afterwards.
if ! setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all \
  env HOME="$scratch/home" make -C "$tree" package JOBS="$jobs" >"$scratch/package.log" 2>&1; then
  tail -n 40 "$scratch/package.log" >&2
  e2e_fail "make package as the user after make install failed"
fi
deb=$(ls "$tree"/build/release/domino_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ "$(stat -c %u "$deb")" -eq 65534 ] || e2e_fail "make package made no .deb of the user's"
e2e_log "PASS"
