#!/usr/bin/env bash
# Coverage of the decoders (installer/decode/) reached by the package
# builder's round trips: what the encoders produce, decoded by the real
# decoders. Expects a build made with -DWITH_COVERAGE=ON:
#   bash scripts/coverage.sh build/coverage
# Writes BUILD/coverage-decode.info and an HTML report in BUILD/coverage-html.
set -euo pipefail
build=$(realpath "${1:-build/coverage}")
src=$(cd "$(dirname "$0")/.." && pwd)

# Counters from earlier runs (or earlier builds) would mix in: start clean.
find "$build" -name "*.gcda" -delete
# The package builder's tests: encoder output of both methods through the
# decoders directly (random encoder choices over many seeds included), whole
# packages through the engine and through pkgtool.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R '^packer\.' -E 'disk-full'

lcov --quiet --capture --directory "$build" --base-directory "$src" \
     --rc lcov_branch_coverage=1 --output-file "$build/coverage-all.info" 2>/dev/null
lcov --quiet --extract "$build/coverage-all.info" "$src/installer/decode/*" \
     --rc lcov_branch_coverage=1 --output-file "$build/coverage-decode.info"
genhtml --quiet --branch-coverage --output-directory "$build/coverage-html" "$build/coverage-decode.info"
echo
echo "Coverage of installer/decode/ from the round-trip tests:"
lcov --list "$build/coverage-decode.info" --rc lcov_branch_coverage=1
lcov --summary "$build/coverage-decode.info" --rc lcov_branch_coverage=1
echo "HTML report: $build/coverage-html/index.html"
