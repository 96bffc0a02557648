#!/usr/bin/env bash
# The Debian package on a Debian 12 system that never saw the source: apt installs it with runtime
# libraries only, the installed show plays and ends on Esc, and man finds its page.
#   deb_test.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/clean_root.sh"
build_dir=$(realpath "$1")
[ "$(id -u)" = 0 ] || { echo "needs root (debootstrap, chroot)"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch/pkg"/halcyra_*_amd64.deb)
# Clean even of lintian's pedantic and informational tags: hardening, stripped sections and the like.
lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian reports tags"; }
# The metadata software centres list the package by.
dpkg-deb -x "$deb" "$scratch/contents"
metainfo=("$scratch"/contents/usr/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no AppStream metainfo in the package"
appstreamcli validate --no-net --pedantic --no-color "${metainfo[0]}" >"$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log"; fail "appstreamcli rejects the metainfo"; }
grep -q "<launchable type=\"desktop-id\">halcyra.desktop</launchable>" "${metainfo[0]}" ||
  fail "the metainfo does not name the desktop entry"

clean_root_ensure_image
echo "clean root image ready after ${SECONDS}s"
root=$scratch/root
clean_root_new "$root"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

# Everything apt would bring in for the package, its recommendations included.
clean_root_run "$root" "apt-get update -qq && apt-get install -s ./tmp/$name" >"$scratch/plan" ||
  { cat "$scratch/plan"; fail "apt cannot plan the install"; }
dev=$(awk '/^Inst / {print $2}' "$scratch/plan" | grep -E -- '-dev$' || true)
[ -z "$dev" ] || fail "installing the package pulls in development packages: $dev"
grep -q '^Inst halcyra ' "$scratch/plan" || fail "apt does not plan to install halcyra: $(cat "$scratch/plan")"

# ffmpeg, a recommendation for the capture tool only, is left out to keep the check quick.
clean_root_run "$root" "apt-get install -y -qq --no-install-recommends ./tmp/$name" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "apt-get install of the package failed"; }
echo "package installed after ${SECONDS}s"
clean_root_desktop_bits "$root" >"$scratch/desktop.log" 2>&1 || { cat "$scratch/desktop.log"; fail "desktop packages"; }

page=$(clean_root_run "$root" 'man -P cat halcyra 2>&1') || fail "man halcyra: $page"
grep -q 'Esc' <<<"$page" || fail "man halcyra shows no page about the show: $page"
clean_root_run "$root" 'test "$(man -w halcyra-capture)" = "$(man -w halcyra)"' ||
  fail "man halcyra-capture does not find the show's page"
clean_root_run "$root" 'test -x /usr/bin/halcyra && test -x /usr/bin/halcyra-capture &&
  test -s /usr/share/applications/halcyra.desktop && test -s /usr/share/icons/hicolor/48x48/apps/halcyra.png &&
  test -s /usr/share/doc/halcyra/README.md' || fail "installed files missing"

clean_root_play "$root" halcyra
echo "done after ${SECONDS}s"
