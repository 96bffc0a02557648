# Sourced by the clean-root tests: a Debian 12 system that never saw the source, made with
# debootstrap --variant=minbase from the machine's own apt mirror, cached as a tarball outside the
# clone and unpacked afresh for every check. Needs root (debootstrap, chroot, bind mounts).

clean_root_cache=${HALCYRA_CACHE:-$HOME/.cache/halcyra}/clean-root
clean_root_image=$clean_root_cache/debian12-minbase.tar.gz
clean_root_suite=bookworm

# The first Debian mirror the machine's own apt sources name (deb822 or one-line format).
clean_root_mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v security | head -n1)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    awk '{for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' | grep -v security | head -n1)
  echo "${uri:-http://deb.debian.org/debian}"
}

# Makes the cached image unless it is there; several suites running at once build it only once.
clean_root_ensure_image() {
  mkdir -p "$clean_root_cache"
  (
    flock 9
    [ -s "$clean_root_image" ] && exit 0
    local work
    work=$(mktemp -d "$clean_root_cache/build.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    debootstrap --variant=minbase "$clean_root_suite" "$work/root" "$(clean_root_mirror)" >"$work/log" 2>&1 ||
      { tail -n 30 "$work/log" >&2; exit 1; }
    # The machine's own package sources, so the root installs from where the machine does.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources; do
      [ -s "$f" ] && cp "$f" "$work/root$f"
    done
    if [ -s "$work/root/etc/apt/sources.list.d/debian.sources" ]; then rm -f "$work/root/etc/apt/sources.list"; fi
    rm -rf "$work/root/var/cache/apt/archives/"*.deb
    tar -C "$work/root" -czf "$work/image.tar.gz" . && mv "$work/image.tar.gz" "$clean_root_image"
  ) 9>"$clean_root_cache/lock"
}

# clean_root_new DIR: a fresh copy of the image in DIR.
clean_root_new() {
  mkdir -p "$1" && tar -C "$1" -xzf "$clean_root_image"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# clean_root_run DIR COMMAND...: runs COMMAND (as root, by /bin/sh -c) inside DIR, with the host's
# X server and PulseAudio sockets reachable, in a mount namespace of its own so no mount outlives it.
# Downloaded packages are kept in the cache for the next run; as apt locks that folder, suites running
# at once take turns.
clean_root_run() {
  local root=$1
  shift
  local pulse_socket
  pulse_socket=$(pactl info 2>/dev/null | sed -n 's/^Server String: \(unix:\)\{0,1\}//p')
  mkdir -p "$clean_root_cache/archives/partial" "$root/run/host-pulse"
  flock "$clean_root_cache/archives.lock" unshare --mount --propagation private --fork -- /bin/sh -euc '
    root=$1; archives=$2; pulse_socket=$3; shift 3
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    if [ -S "$pulse_socket" ]; then
      touch "$root/run/host-pulse/native"
      mount --bind "$pulse_socket" "$root/run/host-pulse/native"
    fi
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive DISPLAY="$DISPLAY" PULSE_SERVER=unix:/run/host-pulse/native \
      /bin/sh -c "$*"
  ' clean_root "$root" "$clean_root_cache/archives" "$pulse_socket" "$@"
}

show_title='Vorlane - Halcyra'
# The show must be heard within this long of its window appearing (the intro starts with it).
listen_s=4
# Peak sample, of 32767, that counts as heard rather than silence or noise.
heard_peak=1000
window_timeout_s=30
esc_timeout_s=10
esc_hold_s=0.5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# show_play STATE INNER COMMAND LAUNCHER...: starts COMMAND through LAUNCHER (which runs its one
# argument as a shell command) as a viewer would, and checks that its window opens on the suite's
# screen, that it is heard on the suite's sound server, that Esc ends it with status 0, and that it
# writes nothing to the terminal. The command keeps its pid, status and output in INNER, which the
# test sees as STATE.
show_play() {
  local state=$1 inner=$2 command=$3
  shift 3
  rm -f "$state/show.pid" "$state/show.status" "$state/show.out"
  "$@" "$command >$inner/show.out 2>&1 & echo \$! >$inner/show.pid; wait \$!; echo \$? >$inner/show.status" &
  local runner=$!
  for _ in $(seq 50); do [ -s "$state/show.pid" ] && break; sleep 0.1; done
  local show_pid
  show_pid=$(cat "$state/show.pid" 2>/dev/null) || fail "the show did not start"

  if ! timeout "$window_timeout_s" xdotool search --sync --onlyvisible --name "^$show_title\$" >/dev/null; then
    kill "$show_pid" 2>/dev/null; wait "$runner"
    fail "no window titled '$show_title' within ${window_timeout_s}s; it said: $(cat "$state/show.out")"
  fi
  local recording=$state/monitor.raw
  timeout "$listen_s" parec --raw --format=s16le --rate=44100 --channels=2 -d @DEFAULT_MONITOR@ >"$recording" || true
  # Held as a person would, long enough for a frame to see it even on a loaded machine.
  xdotool keydown Escape && sleep "$esc_hold_s" && xdotool keyup Escape
  local pressed=$SECONDS
  while kill -0 "$show_pid" 2>/dev/null && [ $((SECONDS - pressed)) -le "$esc_timeout_s" ]; do sleep 0.1; done
  if kill -0 "$show_pid" 2>/dev/null; then
    kill "$show_pid"; wait "$runner"
    fail "still running ${esc_timeout_s}s after Esc"
  fi
  wait "$runner" || fail "could not start the show"

  local status peak
  status=$(cat "$state/show.status")
  [ "$status" = 0 ] || fail "ended with status $status after Esc"
  [ ! -s "$state/show.out" ] || fail "wrote to the terminal: $(head -c 2000 "$state/show.out")"
  peak=$(od -An -v -td2 -w2 "$recording" | awk '{a = $1 < 0 ? -$1 : $1; if (a > m) m = a} END {print m + 0}')
  [ "$peak" -ge "$heard_peak" ] || fail "not heard on the sound server: peak $peak of 32767 over ${listen_s}s"
  echo "window opened, heard (peak $peak), ended 0 within $((SECONDS - pressed))s of Esc"
}

# clean_root_play DIR COMMAND: show_play for COMMAND inside the clean root DIR.
clean_root_play() {
  show_play "$1/tmp" /tmp "$2" clean_root_run "$1"
}

# What a desktop adds that a minimal root lacks: sound from ALSA routed to the PulseAudio (or
# PipeWire) server, as its sound server package sets up, and the manual reader.
clean_root_desktop_bits() {
  clean_root_run "$1" 'apt-get install -y -qq --no-install-recommends libasound2-plugins man-db &&
    printf "pcm.!default pulse\nctl.!default pulse\n" >/etc/asound.conf'
}
