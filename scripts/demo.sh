#!/usr/bin/env bash
# The main job: package Brevado, install it with Tolvane under Wine into
# c:\Brevado, start the installed game from its Start-menu shortcut and spin.
#
# With a display (DISPLAY set) the person at the screen clicks through the
# wizard and plays; without one the test driver clicks through it and the
# screenshots are saved.
set -euo pipefail
native=$(cd "$1" && pwd)
win=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/demo"
mkdir -p "$out"

export WIN32_BIN_DIR="$win/bin" PKGTOOL="$native/bin/pkgtool" SOURCE_DIR="$root"
export WINE_SCREENSHOT_DIR="$out/screenshots"
rm -rf "$WINE_SCREENSHOT_DIR"
harness=(bash "$root/scripts/wine/run-in-prefix.sh" --template "$native/wine/template"
         --work "$out/run" --locale ru_RU.UTF-8 --desktop 1024x768 --keep)
if [ -n "${DISPLAY:-}" ]; then
  mode=person
  harness+=(--use-display --timeout 3600)
else
  mode=wizard
  harness+=(--timeout 300)
fi
echo "== installing Brevado with Tolvane ($mode)"
"${harness[@]}" -- bash "$root/scripts/e2e/install-and-play.sh" "$mode"

echo
echo "== the package that was installed:"
"$PKGTOOL" list "$out/run/prefix/drive_c/Brevado-setup/data.pkg"
echo
if [ "$mode" = wizard ]; then
  echo "Screenshots of the installer and the game: $WINE_SCREENSHOT_DIR/"
  ls "$WINE_SCREENSHOT_DIR"
fi
echo
echo "To play again (the prefix is kept in $out/run/prefix):"
echo "  WINEPREFIX=$out/run/prefix wine 'C:\\Brevado\\Brevado.exe'"
echo "or run 'DISPLAY=:0 make demo' on a machine with a screen to click through the installer yourself."
