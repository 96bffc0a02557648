#!/usr/bin/env bash
# The portable Linux archive on a Debian 12 system that never saw the source, with only the runtime
# libraries its README names installed (so no libglfw3, libportaudio2 or libopenmpt0): the archive's
# ./halcyra plays and ends on Esc. Prints what the executable loads.
#   archive_test.sh PORTABLE_EXECUTABLE VERSION
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/clean_root.sh"
exe=$1 version=$2
[ "$(id -u)" = 0 ] || { echo "needs root (debootstrap, chroot)"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
archive=$("$here/../../packaging/pack-archive" linux "$exe" "$version" "$scratch")
name=$(basename "$archive" .tar.gz)
tar -tzf "$archive" | sort >"$scratch/contents"
printf '%s\n' "$name/" "$name/README.txt" "$name/halcyra" | sort | diff - "$scratch/contents" ||
  fail "the archive should hold exactly one folder with halcyra and README.txt"
tar -C "$scratch" -xzf "$archive"
libraries=$(sed -n 's/^ *sudo apt install //p' "$scratch/$name/README.txt")
[ -n "$libraries" ] || fail "README.txt names no libraries to install"

clean_root_ensure_image
root=$scratch/root
clean_root_new "$root"
mkdir -p "$root/opt"
tar -C "$root/opt" -xzf "$archive"
clean_root_run "$root" "apt-get update -qq && apt-get install -y -qq --no-install-recommends $libraries" \
  >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "installing the README's libraries failed"; }
for package in libglfw3 libportaudio2 libopenmpt0 libjack-jackd2-0 libstb0; do
  if clean_root_run "$root" "dpkg -s $package >/dev/null 2>&1"; then fail "$package came in with the README's libraries"; fi
done
# (The ALSA plugins below bring JACK's library; the show does not load it.)
clean_root_desktop_bits "$root" >"$scratch/desktop.log" 2>&1 || { cat "$scratch/desktop.log"; fail "desktop packages"; }

clean_root_run "$root" "ldd /opt/$name/halcyra" >"$scratch/ldd" 2>&1 || { cat "$scratch/ldd"; fail "ldd"; }
echo "ldd ./halcyra:"
cat "$scratch/ldd"
if grep -q 'not found' "$scratch/ldd"; then fail "libraries missing"; fi

clean_root_play "$root" "cd /opt/$name && ./halcyra"
echo "done after ${SECONDS}s"
