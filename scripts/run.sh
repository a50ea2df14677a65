#!/usr/bin/env bash
# Sets up the machine, builds the player and starts it. Arguments go to the player.
#
# When no service hosts are configured (neither KVR_HOSTS_INI nor a [hosts] section with a
# service in build/bin/config.ini), the player runs against a local demo of the web service:
# fakeservice-server --demo, started here and stopped when the player ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
# True when the INI file has a [hosts] section with a non-empty service key.
names_a_service_host() {
  [ -f "$1" ] || return 1
  awk '
    /^[[:space:]]*\[/ { inHosts = ($0 ~ /^[[:space:]]*\[hosts\][[:space:]]*$/); next }
    inHosts && /^[[:space:]]*service[[:space:]]*=[[:space:]]*[^[:space:]]/ { found = 1 }
    END { exit !found }
  ' "$1"
}

server="$top/build/tests/fakeservice-server"
demo=
server_pid=
stop_demo() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  [ -z "$demo" ] || rm -rf "$demo"
}
trap stop_demo EXIT
# A signal ends the script through exit, so the EXIT trap stops the server.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Without service hosts the player runs against the local demo. It starts as soon as its program
# is there, so a second start of this script has it ready while the build only checks.
wants_demo() {
  [ -z "${KVR_HOSTS_INI:-}" ] && ! names_a_service_host "$top/build/bin/config.ini" && [ -x "$server" ]
}
start_demo() {
  demo=$(mktemp -d "${TMPDIR:-/tmp}/kvr-demo.XXXXXX")
  # The demo's songs are made with ffmpeg once and kept beside the build.
  local songs="$top/build/demo-songs"
  if [ -d "$songs" ]; then
    echo "Starting the local demo of the web service..."
  else
    echo "Starting the local demo of the web service (its songs are made with ffmpeg, once; a few seconds)..."
  fi
  "$server" --demo --song-cache "$songs" --hosts-ini "$demo/hosts.ini" >"$demo/server.log" 2>&1 &
  server_pid=$!
}

"$here/install-deps.sh"
if wants_demo; then
  start_demo
fi
if [ ! -x "$top/build/bin/VyoPlayer" ]; then
  echo "Building the player in $top/build (the first build takes some minutes; later starts only build what changed)..."
fi
"$here/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_SANITIZE=OFF -DKVR_BUILD_TESTS=OFF
player="$top/build/bin/VyoPlayer"
if [ ! -x "$player" ]; then
  echo "Built everything in $top/build/bin; the player program itself is not built yet."
  exit 0
fi

# Chromium's sandbox refuses to start as root, and the player's web pages would take the whole
# program down with it; a root session (a container, a fresh test machine) runs them unsandboxed.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "Running as root: the web pages run without Chromium's sandbox, which refuses root."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Without any sound device the player cannot open one and quits at once; play to the silent one.
if [ -z "${KVR_AUDIO_NOSOUND:-}" ] && ! compgen -G "/dev/snd/pcm*" >/dev/null &&
  [ -z "${PULSE_SERVER:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] &&
  [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then
  echo "This machine has no sound device; the player plays to its silent device."
  export KVR_AUDIO_NOSOUND=1
fi

if [ -z "$server_pid" ]; then
  if [ -n "${KVR_HOSTS_INI:-}" ] || names_a_service_host "$top/build/bin/config.ini"; then
    exec "$player" "$@"
  fi
  if [ ! -x "$server" ]; then
    echo "No service hosts are configured and $server is missing; the player runs without a service." >&2
    exec "$player" "$@"
  fi
  start_demo
fi
# The server writes the INI only once the whole demo is served.
for _ in $(seq 1 2400); do
  [ -f "$demo/hosts.ini" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
if [ ! -f "$demo/hosts.ini" ]; then
  echo "The local demo service did not start; the player runs without it. Its output:" >&2
  cat "$demo/server.log" >&2 || true
  stop_demo
  server_pid=
  trap - EXIT
  exec "$player" "$@"
fi
export KVR_HOSTS_INI="$demo/hosts.ini"
echo "Demo service: $(tr '\n' ' ' <"$demo/server.log")"

status=0
"$player" "$@" || status=$?
exit "$status"
