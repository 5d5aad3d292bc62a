#!/usr/bin/env bash
# Runs the benchmarks of a native build and prints a report in Markdown.
#   bash scripts/bench.sh build/native
# The same inputs go to every contender: a text corpus (plain files from
# /usr/share/doc and /usr/include), a binary corpus (programs from /usr/bin)
# and PCM audio (made with sox). The report is also written to
# BUILD/bench-report.md.
set -euo pipefail
build=$(realpath "${1:-build/native}")
bin="$build/bin"
corpus="$build/bench-corpus"
report="$build/bench-report.md"
mkdir -p "$corpus"

# ---- inputs ----
if [ ! -s "$corpus/text.bin" ]; then
  find /usr/share/doc /usr/share/common-licenses /usr/include -type f \
       \( -name '*.txt' -o -name 'copyright' -o -name 'README*' -o -name '*.h' -o -name '*.html' \) \
       ! -name '*.gz' -size -2M 2>/dev/null | LC_ALL=C sort | head -4000 |
    xargs cat 2>/dev/null | head -c 8000000 > "$corpus/text.bin" || true
fi
if [ ! -s "$corpus/binary.bin" ]; then
  find /usr/bin -type f -size +200k 2>/dev/null | LC_ALL=C sort | head -60 |
    xargs cat 2>/dev/null | head -c 8000000 > "$corpus/binary.bin" || true
fi
if [ ! -s "$corpus/audio.wav" ]; then
  # Two tones with pink noise, 16-bit stereo at 44.1 kHz, 30 seconds.
  sox -n -r 44100 -c 2 -b 16 "$corpus/tones.wav" synth 30 sine 440 sine 554 vol 0.5 2>/dev/null
  sox -n -r 44100 -c 2 -b 16 "$corpus/noise.wav" synth 30 pinknoise vol 0.05 2>/dev/null
  sox -m "$corpus/tones.wav" "$corpus/noise.wav" "$corpus/audio.wav" 2>/dev/null
  rm -f "$corpus/tones.wav" "$corpus/noise.wav"
fi

seconds() { # command... ; best of three wall-clock runs
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 $best" | awk '{d=$2-$1; if ($3=="" || d<$3) print d; else print $3}')
  done
  echo "$best"
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
ratio() { awk -v p="$1" -v b="$2" 'BEGIN { printf "%.3f", p / b }'; }

{
echo "# Benchmark report"
echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) CPUs; $(date -u +%Y-%m-%d)."
echo
echo "## Compressed size and compression speed (command-line tools, whole files)"
echo
echo "Size as a share of the input; speed in MB/s of input (best of three runs)."
echo "pkgtool sizes are whole packages (headers included), default level 3."
echo
echo "| input | bytes | pkgtool | gzip -9 | xz -6 | pkgtool MB/s | gzip -6 MB/s | multimedia on | multimedia off |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in text.bin binary.bin audio.wav; do
  in="$corpus/$f"
  bytes=$(stat -c %s "$in")
  "$bin/pkgtool" create "$work/p.pkg" "$in"
  p=$(stat -c %s "$work/p.pkg")
  g9=$(gzip -9 -c "$in" | wc -c)
  x6=$(xz -6 -c "$in" | wc -c)
  tp=$(seconds "$bin/pkgtool" create "$work/t.pkg" "$in")
  tg=$(seconds sh -c "gzip -6 -c '$in' > '$work/g6'")
  "$bin/pkgtool" create --multimedia on "$work/on.pkg" "$in"
  "$bin/pkgtool" create --multimedia off "$work/off.pkg" "$in"
  on=$(stat -c %s "$work/on.pkg"); off=$(stat -c %s "$work/off.pkg")
  echo "| ${f%.*} | $bytes | $(ratio "$p" "$bytes") | $(ratio "$g9" "$bytes") | $(ratio "$x6" "$bytes") | $(mbps "$bytes" "$tp") | $(mbps "$bytes" "$tg") | $(ratio "$on" "$bytes") | $(ratio "$off" "$bytes") |"
done
echo
echo "## Levels, and decoding throughput (in-process, Google Benchmark)"
echo
echo "encode20/Ln: pkgtool's method 2.0 encoder at level n (ratio = packed/input);"
echo "zlib-deflate/6 and /9 are what gzip -6 and -9 run. decode*: unpacked MB/s of"
echo "the installer's decoders; zlib-inflate and libdeflate decode the zlib -9 data"
echo "of the same input."
echo
echo '```'
PACKER_BENCH_DIR="$corpus" "$bin/packer_bench" --benchmark_min_time=0.3 2>/dev/null |
  sed -n '/^Benchmark/,$p' | grep -v '^---'
echo '```'
echo
echo "## Peak memory of pkgtool extract"
echo
echo "| package | unpacked | packed | peak resident set |"
echo "|---|---:|---:|---:|"
for copies in 1 10; do
  mkdir -p "$work/big$copies/payload"
  for i in $(seq 1 "$copies"); do
    cat "$corpus/text.bin" "$corpus/binary.bin" > "$work/big$copies/payload/part$i.bin"
  done
  (cd "$work/big$copies" && "$bin/pkgtool" create --level 1 data.pkg payload)
  mkdir -p "$work/big$copies/out"
  rss=$( (cd "$work/big$copies" && /usr/bin/time -f %M "$bin/pkgtool" extract data.pkg out) 2>&1 >/dev/null | tail -1)
  unp=$(du -sb "$work/big$copies/payload" | cut -f1)
  pk=$(stat -c %s "$work/big$copies/data.pkg")
  echo "| $copies part(s) | $unp | $pk | ${rss} KiB |"
  rm -rf "$work/big$copies"
done
echo
for b in "$bin"/*_bench; do
  [ "$(basename "$b")" = packer_bench ] && continue
  echo "## $(basename "$b")"
  echo
  echo '```'
  "$b" --benchmark_min_time=0.2 2>/dev/null | sed -n '/^Benchmark/,$p' | grep -v '^---'
  echo '```'
  echo
done
} | tee "$report"
