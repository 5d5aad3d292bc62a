#!/usr/bin/env bash
# Builds every libFuzzer target of the fuzz build and runs each for a while
# (FUZZ_SECONDS, default 60), seeded with the package vectors.
set -euo pipefail
build=$1
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
targets=$(cmake --build "$build" --target help | sed -n 's/^\([a-z0-9_]*_fuzz\):.*/\1/p; s/^\.\.\. \([a-z0-9_]*_fuzz\)$/\1/p' | sort -u)
[ -n "$targets" ] || { echo "no fuzz targets"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target $targets
for t in $targets; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  find "$root/tests/vectors" -name '*.pkg' -o -name '*.exe' -o -name '*.p0?' | while read -r f; do
    cp "$f" "$corpus/$(basename "$(dirname "$f")")-$(basename "$f")"
  done
  echo "== $t for $seconds s"
  ASAN_OPTIONS=detect_leaks=1 "$build/bin/$t" -max_total_time="$seconds" -max_len=300000 \
      -timeout=20 -print_final_stats=1 "$corpus"
done
