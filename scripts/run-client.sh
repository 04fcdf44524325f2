#!/usr/bin/env bash
# run-client.sh [--people N] [velmorax arguments]
#
# Installs what is missing, builds, and starts the client against the local test service.
# The service listens on 127.0.0.1:${VELMORA_SERVICE_PORT:-18080} and ends with the client.
#
# --people N starts N clients side by side instead (2 to 7: alice, bob, carol, dave, erin, frank, grace),
# each signed in, in a session bus and Secret Service of its own with a throw-away profile, on the
# synthetic camera and microphone unless VELMORA_CAMERA and VELMORA_MICROPHONE say otherwise (each
# person's tone at a pitch of its own, 220 Hz apart from 440 Hz up: a client's echo canceller removes
# from what it sends a tone of the pitch it plays). The service ends when the last of them has closed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
port="${VELMORA_SERVICE_PORT:-18080}"
people=0
if [ "${1:-}" = "--people" ]; then
    people="${2:-}"
    shift 2 || true
    if ! [[ "$people" =~ ^[2-7]$ ]]; then
        echo "run-client: --people takes a number from 2 to 7" >&2
        exit 2
    fi
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVELMORA_API_BASE_URL="http://127.0.0.1:$port"

# The service exits when its standard input closes, that is when this script ends.
coproc service { exec "$build/tools/velmora_testservice" --port "$port" --exit-on-stdin-eof; }
read -r ready <&"${service[0]}"
echo "run-client: $ready"

if [ "$people" -eq 0 ]; then
    echo "run-client: sign in as alice / alice-password (the seeded accounts are in tools/testservice/README.md)"
    launcher=()
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        # No desktop session (a fresh machine): a private Secret Service lets signing in keep its tokens.
        launcher=("$root/tests/support/with_secret_service.sh")
    fi
    "${launcher[@]}" "$build/velmorax" "$@"
    exit
fi

export VELMORA_CAMERA="${VELMORA_CAMERA:-test-pattern}"
export VELMORA_MICROPHONE="${VELMORA_MICROPHONE:-sine}"
names=(alice bob carol dave erin frank grace)
clients=()
for ((i = 0; i < people; i++)); do
    name="${names[$i]}"
    echo "run-client: $name / $name-password"
    # Each person's own session bus, keyring and home (so preferences and caches): the session is
    # stored there first, then velmorax starts in it, one window's width further right.
    VELMORA_MICROPHONE_PITCH="$((440 + 220 * i))" \
        VELMORA_PERSON="$name" VELMORA_BUILD="$build" VELMORA_SERVICE="http://127.0.0.1:$port" \
        "$root/tests/support/with_secret_service.sh" sh -c '
            unset XDG_CACHE_HOME
            "$VELMORA_BUILD/tools/velmora_sign_in" "$VELMORA_SERVICE" "$VELMORA_PERSON" "$VELMORA_PERSON-password" &&
                exec "$VELMORA_BUILD/velmorax" "$@"' run-client -geometry "+$((10 + i * 430))+10" "$@" &
    clients+=($!)
done
status=0
for client in "${clients[@]}"; do
    wait "$client" || status=$?
done
exit "$status"
