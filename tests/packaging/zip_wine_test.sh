#!/usr/bin/env bash
# The Windows zip as a viewer gets it: exactly one folder with halcyra.exe and README.txt, and the
# unpacked halcyra.exe, started under wine on the suite's screen and sound server, plays and ends with
# status 0 on Esc.
#   zip_wine_test.sh WINDOWS_EXECUTABLE VERSION WINE_PREFIX
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/clean_root.sh"
exe=$1 version=$2
export WINEPREFIX=$(realpath -m "$3") WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
archive=$("$here/../../packaging/pack-archive" windows "$exe" "$version" "$scratch")
name=$(basename "$archive" .zip)
unzip -Z1 "$archive" | sort >"$scratch/contents"
printf '%s\n' "$name/" "$name/README.txt" "$name/halcyra.exe" | sort | diff - "$scratch/contents" ||
  fail "the zip should hold exactly one folder with halcyra.exe and README.txt"
unzip -q "$archive" -d "$scratch"
grep -q $'\r$' "$scratch/$name/README.txt" || fail "README.txt should have Windows line ends"

# A prefix of the suite's own, made once: no window manager here, so wine manages its windows itself
# (else it waits at every window's end), and a crash must not open a dialog no one answers.
if [ ! -e "$WINEPREFIX/.complete" ]; then
  rm -rf "$WINEPREFIX"
  { wineboot -u && wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f && wineserver -w; } \
    >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; fail "could not make the wine prefix"; }
  touch "$WINEPREFIX/.complete"
fi

show_play "$scratch" "$scratch" "cd '$scratch/$name' && wine ./halcyra.exe" /bin/sh -c
wineserver -k || true
echo "done after ${SECONDS}s"
