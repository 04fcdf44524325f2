#!/bin/sh
# with_secret_service.sh COMMAND [ARGS...]
#
# Runs COMMAND inside a private D-Bus session bus with gnome-keyring's Secret Service, its login keyring
# created and unlocked without a prompt, in a throw-away home. The user's own keyring is never touched,
# and the keyring daemon is stopped afterwards.
set -eu
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with_secret_service: $tool is missing" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/config"
chmod 700 "$scratch/runtime"
HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
    dbus-run-session -- sh -c '
        # The password comes from standard input; the login keyring is created with it, left unlocked.
        printf "velmora-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
        daemon=$!
        tries=0
        until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
            tries=$((tries + 1))
            if [ "$tries" -gt 100 ]; then
                echo "with_secret_service: the Secret Service did not start" >&2
                kill "$daemon" 2>/dev/null
                exit 1
            fi
            sleep 0.1
        done
        status=0
        "$@" || status=$?
        kill "$daemon" 2>/dev/null
        wait "$daemon" 2>/dev/null || true
        exit "$status"' with_secret_service "$@"
