# The first start in an empty directory shows the factory screen: the
# parameter list with the first row selected, the further data with this
# directory, the key legend, the layout banner, the title, and the preview of
# the factory tile. Each text is compared cell by cell with the font's glyphs;
# the screenshots stay in $DOMINO_TEST_OUTPUT for a person to look at.
# Usage: bash factory_screen_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: factory_screen_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_start_program "$program"
directory=$(cd "$e2e_workdir" && pwd -P)

# row | column | colour | text
texts=(
  "1|40|15|----- parameterek ------"
  "2|40|14|fenti pontok szama(0-6)"
  "2|67|14|:    3.00  "
  "3|40|7|lenti pontok szama(0-6)"
  "3|67|7|:    4.00  "
  "4|40|7|egesz kep X-kiterjedes(mm)"
  "4|67|7|:   15.00  "
  "5|40|7|egesz kep Y-kiterjedes(mm)"
  "5|67|7|:   30.00  "
  "6|40|7|elvalaszto %-ban(0-100)"
  "6|67|7|:   60.00  "
  "7|40|7|pontok tavolsaga(0.1-2)"
  "7|67|7|:    0.90  "
  "8|40|7|pontok nagysag    "
  "8|67|7|:   12.00  "
  "9|40|7|marofej atmero(mm)"
  "9|67|7|:    0.15  "
  "10|40|7|pont tipusa       "
  "10|67|7|:    1.00  "
  "11|40|7|elvalaszto px szel"
  "11|67|7|:    4.00  "
  "12|40|7|allo/fekvo        "
  "12|67|7|:    1.00  "
  "14|40|15|----- tovabbi adat -----"
  "15|40|7|BMP file helye  :${directory: -21}"
  "16|40|7|BMP-1 (FF)      :dom1_34.bmp"
  "17|40|7|BMP-4 (optimal) :dom4_34.bmp"
  "18|40|7|BMP pix meret   : 99 x 198 "
  "20|40|15|----- lehetosegek ------"
  "21|40|14|-M- "
  "21|44|7|1db bmp-domino mentese (domX_34.bmp)"
  "22|40|14|-S- "
  "22|44|7|28db bmp-domino mentese (szabvany)"
  "23|40|14|-ESC- "
  "23|46|7|kilepes"
  "24|40|14|-NYILAK- "
  "24|49|7|DOMINO -parameterek navigalas"
  "25|40|14|-SHIFT+NYILAK- "
  "25|55|7|gyors allitas, nincs rajz"
  "26|40|14|-O- "
  "26|44|7|eredeti beallitasok"
  "1|1|7|FEKVO elrendezesu"
  "29|1|7|VUVADU-DOV avirezo rirozuv (Zembrovik2017)"
)
checks=()
for entry in "${texts[@]}"; do
  IFS='|' read -r row column colour text <<<"$entry"
  checks+=("text=$row,$column,$colour,$text")
done

e2e_screen_check factory_screen "${checks[@]}" selected=0 tile=3,4

e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0

# A directory whose name has accented letters: the path reaches the panel
# intact, cut to its last 21 characters (not bytes).
e2e_workdir="$e2e_scratch/t$(printf '\xc3\xa9')li-$(printf '\xc5\x91')sz-$(printf '\xc3\xbc')nnepi-mappa"
mkdir "$e2e_workdir"
e2e_start_program "$program" same
directory=$(cd "$e2e_workdir" && pwd -P)
shown=$("$E2E_PYTHON" -c 'import sys; print(sys.argv[1][-21:])' "$directory")
e2e_screen_check factory_screen_accented_directory "text=15,40,7,BMP file helye  :$shown"
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_log "PASS"
