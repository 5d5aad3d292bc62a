#!/usr/bin/env bash
# The product end to end, inside scripts/wine/run-in-prefix.sh: make the
# setup a person downloads with scripts/dist.sh (data.pkg from Brevado.exe and
# its pictures, Tolvane.ini, Tolvane.exe, in Brevado-setup.zip), unpack the zip
# into C:\, install into c:\Brevado with Tolvane from C:\Brevado-setup, then
# start the installed game through its Start-menu shortcut and spin.
#
#   install-and-play.sh wizard|unattended|person [volumes]
#
#   wizard       the test driver clicks through the wizard (screenshots saved)
#   unattended   AutoSetup: no wizard, only the success box
#   person       the person at the display clicks through it and plays
#   volumes      split the package into data.pkg, data.p00, ...
#
# Needs WIN32_BIN_DIR, PKGTOOL and SOURCE_DIR; WINE_DRIVE_C and the screenshot
# variables come from run-in-prefix.sh.
set -euo pipefail
mode=$1
split=${2:-}
: "${WIN32_BIN_DIR:?}" "${PKGTOOL:?}" "${SOURCE_DIR:?}" "${WINE_DRIVE_C:?}"
shots_dir=${WINE_SCREENSHOT_DIR:-$PWD/screenshots}
mkdir -p "$shots_dir"
export WINE_SCREENSHOT_DIR=$shots_dir
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

# 1. The setup, as a person downloads and unpacks it; the test driver beside it.
dist=()
if [ "$mode" = unattended ]; then dist+=(--unattended); fi
if [ "$split" = volumes ]; then dist+=(--volumes); fi
rm -rf "$PWD/dist"
bash "$SOURCE_DIR/scripts/dist.sh" ${dist[@]+"${dist[@]}"} "$PKGTOOL" "$WIN32_BIN_DIR" "$PWD/dist" >/dev/null
setup=$WINE_DRIVE_C/Brevado-setup
rm -rf "$setup"
python3 -m zipfile -e "$PWD/dist/Brevado-setup.zip" "$WINE_DRIVE_C"
echo "setup: $(cd "$setup" && ls | tr '\n' ' ')"
cp "$WIN32_BIN_DIR/setupdriver.exe" "$setup/"

# 2. The installation.
in_setup() { (cd "$setup" && wine "$@"); }
case $mode in
  wizard)
    in_setup setupdriver.exe wizard name=Brevado 'initial=C:\Brevado' 'path=C:\Brevado' \
      links=yes menu=yes reboot=no shots=e2e-wizard || fail "the wizard walk" ;;
  unattended)
    in_setup setupdriver.exe unattended shots=e2e-unattended || fail "the unattended install" ;;
  person)
    echo "Tolvane is on the screen: click through the wizard."
    in_setup Tolvane.exe || fail "Tolvane ended with status $?" ;;
  *) echo "install-and-play: unknown mode $mode" >&2; exit 2 ;;
esac

# Tolvane unpacked what the native pkgtool unpacks from the same package, and
# each file is its source: the game from the Win32 build, the pictures from
# game/pictures/out.
installed=$WINE_DRIVE_C/Brevado
"$PKGTOOL" extract "$setup/data.pkg" "$PWD/reference" >/dev/null || fail "native extract of data.pkg"
[ -f "$PWD/reference/Brevado.exe" ] || fail "no Brevado.exe in data.pkg"
for f in "$PWD/reference"/*; do
  name=$(basename "$f")
  source=$WIN32_BIN_DIR/$name
  [ -f "$source" ] || source=$SOURCE_DIR/game/pictures/out/$name
  if cmp -s "$f" "$installed/$name" && cmp -s "$f" "$source"; then pass "installed $name"
  else fail "$name missing or different in c:\\Brevado"; fi
done

# 3. The game, from the target of its Start-menu shortcut.
user=$(for d in "$WINE_DRIVE_C"/users/*; do [ "$(basename "$d")" != Public ] && echo "$d"; done | head -n1)
link="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Brevado/Brevado.lnk"
[ -f "$user/Desktop/Brevado.lnk" ] && pass "desktop shortcut" || fail "no desktop shortcut"
if [ ! -f "$link" ]; then
  fail "no Start-menu shortcut"
  echo "---- $failures check(s) failed"; exit 1
fi
target=$(in_setup setupdriver.exe readlink "$(winepath -w "$link")" | tr -d '\r' | sed -n 's/^target=//p')
[ "$target" = 'C:\Brevado\Brevado.exe' ] && pass "shortcut target $target" || fail "shortcut target '$target'"

if [ "$mode" = person ]; then
  echo "Brevado is on the screen: move the mouse over it, click PLAY!, close it with Выход."
  wine "$target" || true
else
  # The driver spins through the real window and compares the reels with the
  # installed pictures; screenshots at its SHOT lines.
  if bash "$SOURCE_DIR/scripts/wine/run-gamedriver.sh" "$WIN32_BIN_DIR/gamedriver.exe" \
      "$target" pictures "e2e-$mode-"; then
    pass "the installed game shows its pictures"
  else
    fail "the installed game"
  fi
fi

if [ "$failures" = 0 ]; then echo "---- all checks passed"; exit 0; fi
echo "---- $failures check(s) failed"; exit 1
