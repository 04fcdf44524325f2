#!/bin/sh
# with_sound_server.sh COMMAND [ARGS...]
#
# Runs COMMAND with a private PulseAudio server of its own in a throw-away runtime folder: a null sink
# "velmora_null_sink" (the default output; what is played into it can be read back from its monitor
# source "velmora_null_sink.monitor") and a null source "velmora_null_source" (the default input, which
# records silence). The machine's own sound server, if any, is never touched, nothing is loaded from the
# user's configuration, clients never start a server of their own, and the server is stopped afterwards.
set -eu
for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with_sound_server: $tool is missing" >&2; exit 1; }
done
scratch=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/runtime/pulse" "$scratch/config" "$scratch/state"
chmod 700 "$scratch/runtime" "$scratch/runtime/pulse"
socket="$scratch/runtime/pulse/native"
# Clients of this run (libpulse) find the server by PULSE_SERVER and never spawn one.
printf 'autospawn = no\n' > "$scratch/client.conf"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
export PULSE_RUNTIME_PATH="$scratch/runtime/pulse" PULSE_STATE_PATH="$scratch/state"
export PULSE_CLIENTCONFIG="$scratch/client.conf" PULSE_SERVER="unix:$socket"
unset PULSE_SINK PULSE_SOURCE PULSE_COOKIE 2>/dev/null || true

# -n: no default script; every module is named here. No D-Bus, no real-time scheduling, no idle exit.
pulseaudio -n --daemonize=no --use-pid-file=no --system=no --exit-idle-time=-1 --realtime=no \
    --high-priority=no --disallow-module-loading=no --log-target=stderr --log-level=error \
    --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
    --load="module-null-sink sink_name=velmora_null_sink rate=48000 channels=2" \
    --load="module-null-source source_name=velmora_null_source rate=48000 channels=1" >"$scratch/server.log" 2>&1 &
server_pid=$!

# A loaded machine can take seconds to start it; give up only when it has ended or after a minute.
tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if ! kill -0 "$server_pid" 2>/dev/null || [ "$tries" -gt 600 ]; then
        echo "with_sound_server: the sound server did not start" >&2
        cat "$scratch/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
pactl set-default-sink velmora_null_sink >/dev/null
pactl set-default-source velmora_null_source >/dev/null

status=0
"$@" || status=$?
exit "$status"
