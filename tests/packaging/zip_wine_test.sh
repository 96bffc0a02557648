#!/usr/bin/env bash
# The Windows zip as a viewer gets it: exactly one folder with halcyra.exe and README.txt, the exe a
# 32-bit one, and the unpacked halcyra.exe, started from its folder under wine32 (tests/win32) on the
# suite's screen and sound server, opens its window, is heard and ends with status 0 on Esc.
#   zip_wine_test.sh WINDOWS_EXECUTABLE VERSION    (run by tests/win32/wine32 test)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/clean_root.sh"
exe=$1 version=$2
# Under emulation the window comes, the music starts and the show ends seconds later than on a PC
# (tests/win32): the waits are clean_root.sh's made longer, and the music is listened for longer.
window_timeout_s=150
listen_s=15
esc_timeout_s=100

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
archive=$("$here/../../packaging/pack-archive" windows "$exe" "$version" "$scratch")
name=$(basename "$archive" .zip)
[ "$name" = "halcyra-$version-windows" ] || fail "the zip is named $name"
unzip -Z1 "$archive" | sort >"$scratch/contents"
printf '%s\n' "$name/" "$name/README.txt" "$name/halcyra.exe" | sort | diff - "$scratch/contents" ||
  fail "the zip should hold exactly one folder with halcyra.exe and README.txt"
unzip -q "$archive" -d "$scratch"
grep -q $'\r$' "$scratch/$name/README.txt" || fail "README.txt should have Windows line ends"

show_play "$scratch" "$scratch" "'$here/../win32/wine32-show' '$scratch/$name/halcyra.exe'" /bin/sh -c
echo "done after ${SECONDS}s"
