#!/usr/bin/env bash
# One end-to-end scenario of Brevado under Wine, run inside run-in-prefix.sh:
#
#   brevado-wine.sh SCENARIO [full|broken]
#
# Puts the game's pictures into the prefix's c:\Brevado (full: all five files;
# broken: only 1.wmf readable, 2.wmf and fon.jpg garbage, 3.wmf and 4.wmf
# missing), then runs the driver on the scenario. The
# driver asks for screenshots with "SHOT <name>" lines; they are saved as
# $WINE_SCREENSHOT_DIR/<name>.png.
set -euo pipefail
scenario=$1
pictures=${2:-full}
bin=$WIN32_BIN_DIR
art=$SOURCE_DIR/game/pictures/out

folder=$WINE_DRIVE_C/Brevado
mkdir -p "$folder"
case $pictures in
  full) cp "$art"/1.wmf "$art"/2.wmf "$art"/3.wmf "$art"/4.wmf "$art"/fon.jpg "$folder"/ ;;
  broken)
    cp "$art"/1.wmf "$folder"/
    printf 'not a metafile' >"$folder"/2.wmf
    printf 'not a picture' >"$folder"/fon.jpg ;;
  *) echo "brevado-wine: unknown picture set $pictures" >&2; exit 2 ;;
esac

exec bash "$SOURCE_DIR/scripts/wine/run-gamedriver.sh" "$bin/gamedriver.exe" "$bin/Brevado.exe" "$scenario"
