#!/usr/bin/env bash
# Saves the whole screen of $DISPLAY as a PNG.
#
#   screenshot.sh OUT.png
#
# Run it inside run-in-prefix.sh (which sets DISPLAY to its private Xvfb); the folder of
# OUT.png is created. Uses ImageMagick's import, or xwd and convert when import is missing.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "${DISPLAY:-}" ]; then
  echo "usage: DISPLAY=:N screenshot.sh OUT.png" >&2
  exit 2
fi
out=$1
mkdir -p "$(dirname "$out")"
if command -v import >/dev/null; then
  import -display "$DISPLAY" -window root "$out"
else
  xwd -display "$DISPLAY" -root -silent | convert xwd:- "$out"
fi
