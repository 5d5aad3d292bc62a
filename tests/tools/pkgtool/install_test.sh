#!/usr/bin/env bash
# make install and the Debian package: pkgtool and its manual page land where
# they should and work from there; the page renders without a warning and
# names every command and option that pkgtool's own help names.
# usage: install_test.sh CMAKE CPACK BUILD_DIR VERSION MANUAL_PAGE
set -u
cmake=$1 cpack=$2 build=$(realpath "$3") version=$4 page=$(realpath "$5")
work=$(mktemp -d /tmp/pkgtool-install-$$-XXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What cmake --install puts into a prefix (make install runs it).
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$work/install.log")"
installed=$work/prefix/bin/pkgtool
[ "$("$installed" --version 2>&1)" = "pkgtool $version" ] ||
    fail "installed pkgtool --version: $("$installed" --version 2>&1)"
cmp -s "$work/prefix/share/man/man1/pkgtool.1" "$page" || fail "no manual page in share/man/man1"
extra=$(cd "$work/prefix" && find . -type f ! -path ./bin/pkgtool ! -path ./share/man/man1/pkgtool.1)
[ -z "$extra" ] || fail "installed more than pkgtool and its page: $extra"

# The page: no warning from groff, and every command and option of the help.
if command -v groff >/dev/null; then
    groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.err"
    [ $? = 0 ] && [ ! -s "$work/groff.err" ] || fail "groff: $(cat "$work/groff.err")"
fi
source_text=$(sed 's/\\-/-/g' "$page")
for command in extract list test create settings; do
    printf '%s\n' "$source_text" | grep -q "^\.B $command " || fail "the page has no command $command"
    for option in $("$installed" help "$command" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        printf '%s\n' "$source_text" | grep -q -- "$option\b" || fail "the page lacks $command $option"
    done
done
for option in --help --version --json --raw-names --quiet; do
    printf '%s\n' "$source_text" | grep -q -- "$option\b" || fail "the page lacks $option"
done

# The Debian package of the same files.
if command -v dpkg-deb >/dev/null; then
    (cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") \
        >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 5 "$work/cpack.log")"
    deb=$(ls "$work"/deb/pkgtool_"$version"_*.deb 2>/dev/null | head -n 1)
    if [ -z "$deb" ]; then
        fail "no pkgtool_${version}_*.deb: $(tail -n 5 "$work/cpack.log")"
    else
        [ "$(dpkg-deb -f "$deb" Package)" = pkgtool ] || fail "package name $(dpkg-deb -f "$deb" Package)"
        dpkg-deb -f "$deb" Depends | grep -q libstdc++ || fail "no C++ runtime among the dependencies"
        dpkg-deb -x "$deb" "$work/root"
        [ "$("$work/root/usr/bin/pkgtool" --version)" = "pkgtool $version" ] || fail "the package's pkgtool"
        cmp -s "$work/root/usr/share/man/man1/pkgtool.1" "$page" || fail "the package's manual page"
    fi
fi

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
