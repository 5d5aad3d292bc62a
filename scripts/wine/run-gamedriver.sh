#!/usr/bin/env bash
# Runs the game driver (tests/game/gamedriver) on a Brevado.exe inside
# run-in-prefix.sh and takes the screenshots it asks for:
#
#   run-gamedriver.sh DRIVER.EXE BREVADO.EXE SCENARIO [SHOT_PREFIX]
#
# The driver prints "SHOT <name>" at each screenshot point and waits for the
# file <marks>/<name>.done; the picture is saved as
# $WINE_SCREENSHOT_DIR/<SHOT_PREFIX><name>.png. BREVADO.EXE may be a host path
# or a Windows path. The exit status is the driver's.
set -uo pipefail
driver=$1 exe=$2 scenario=$3 prefix=${4:-}
: "${WINE_SCREENSHOT:?}" "${WINE_SCREENSHOT_DIR:?}"
mkdir -p "$WINE_SCREENSHOT_DIR"
marks=$(mktemp -d "$PWD/marks.XXXXXX")
case $exe in /*) exe=$(winepath -w "$exe") ;; esac
wine "$driver" "$exe" "$scenario" "$(winepath -w "$marks")" |
  while IFS= read -r line; do
    line=${line%$'\r'}
    echo "$line"
    case $line in
      "SHOT "*)
        name=${line#SHOT }
        shot="$WINE_SCREENSHOT_DIR/$prefix$name.png"
        "$WINE_SCREENSHOT" "$shot" && echo "screenshot $shot"
        touch "$marks/$name.done" ;;
    esac
  done
rc=${PIPESTATUS[0]}
rm -rf "$marks"
exit "$rc"
