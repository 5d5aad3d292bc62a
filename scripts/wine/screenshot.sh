#!/usr/bin/env bash
# Saves the whole screen of $DISPLAY as a PNG.
#
#   screenshot.sh OUT.png
#
# Run it inside run-in-prefix.sh (which sets DISPLAY to its private Xvfb); the folder of
# OUT.png is created. Uses ImageMagick's import, or xwd and convert when import is missing.
# The picture is written under a temporary name and renamed when complete, so a caller that
# cannot wait for this script (a Win32 program under Wine gets no handle to wait on for a host
# program it starts) can wait for OUT.png to appear instead.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "${DISPLAY:-}" ]; then
  echo "usage: DISPLAY=:N screenshot.sh OUT.png" >&2
  exit 2
fi
out=$1
mkdir -p "$(dirname "$out")"
part="$out.part.png"
if command -v import >/dev/null; then
  import -display "$DISPLAY" -window root "$part"
else
  xwd -display "$DISPLAY" -root -silent | convert xwd:- "$part"
fi
mv -f "$part" "$out"
