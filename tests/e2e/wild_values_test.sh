# A hand-edited file with values no key could give: 2.5 upper pips, a width
# of 0 mm and 1e9 separator passes. The window shows them and stays
# responsive (the selection follows the keys at once), "m" either refuses
# with its message or writes two whole files, and Escape keeps the values.
# Usage: bash wild_values_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: wild_values_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_new_workdir
printf ' 2.5 \r\n 4 \r\n 0 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 1E+09 \r\n 1 \r\n' >"$e2e_workdir/domino.set"
e2e_start_program "$program" same
e2e_screen_check wild_values selected=0 "text=2,67,14,:    2.50  " "text=4,67,7,:    0.00  " "text=11,67,7,: %1E+09 "
e2e_keys Down Down
e2e_screen_check wild_values_responsive selected=2
e2e_keys m
e2e_keys Up
e2e_screen_check wild_values_after_m selected=1

# Refused: the message in red at row 3; written: both files whole, their
# sizes the ones their headers give.
refused=0
"$E2E_PYTHON" "$E2E_DIR/screen_check.py" "$e2e_scratch/refusal.png" \
  $(xdotool getwindowgeometry --shell "$e2e_window" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | cut -d= -f2 | tr '\n' ' ') \
  "text=3,1,4,NEM MENTHETO: tul nagy kep" >/dev/null 2>&1 && refused=1
e2e_keys Escape
e2e_wait_exit 20
e2e_expect_status 0
shopt -s nullglob
files=("$e2e_workdir"/dom*.bmp)
if [ "$refused" -eq 1 ]; then
  [ ${#files[@]} -eq 0 ] || e2e_fail "m was refused but wrote ${files[*]}"
  e2e_log "m refused the tile"
else
  [ ${#files[@]} -eq 2 ] || e2e_fail "m neither refused nor wrote two files: ${files[*]:-none}"
  for file in "${files[@]}"; do
    "$E2E_PYTHON" - "$file" <<'PY' || e2e_fail "$file is not whole"
import struct, sys, os
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"BM"
size, _, offset, header, width, height, planes, bits = struct.unpack("<IIIIiiHH", data[2:30])
stride = (width * bits + 31) // 32 * 4
assert size == len(data) == offset + stride * abs(height), (size, len(data), offset, stride, height)
PY
  done
  e2e_log "m wrote ${files[*]##*/}"
fi

expected=(" 2.5 " " 4 " " 0 " " 0 " " 60 " " .9 " " 12 " " .15 " " 1 " " 1E+09 " " 1 ")
for line in $(seq 1 11); do
  got=$(e2e_settings_line "$line")
  [ "$got" = "${expected[$((line - 1))]}\\r" ] ||
    e2e_fail "after Escape, settings line $line is '$got', expected '${expected[$((line - 1))]}\\r'"
done
e2e_log "PASS"
