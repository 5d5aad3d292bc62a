#!/usr/bin/env bash
# The main job: unpack a sample package with the engine, as the installer would.
set -euo pipefail
native=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out/dest"
cp "$root"/tests/vectors/container/volumes-three/data.* "$out/"
cd "$out"
echo "== pkgtool list data.pkg"
"$native/bin/pkgtool" list data.pkg
echo "== pkgtool extract --progress data.pkg dest"
"$native/bin/pkgtool" extract --progress data.pkg dest
echo "== extracted into $out/dest:"
find dest -type f | sort
