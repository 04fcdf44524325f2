#!/bin/sh
# with_secret_service.sh COMMAND [ARGS...]
#
# Runs COMMAND inside a private D-Bus session bus with gnome-keyring's Secret Service, its login keyring
# created and unlocked without a prompt, in a throw-away home. The user's own keyring is never touched.
set -eu
for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with_secret_service: $tool is missing" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/config"
chmod 700 "$scratch/runtime"
HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
    dbus-run-session -- sh -c '
        # The password comes from standard input; the keyring is created with it and left unlocked.
        printf "velmora-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec "$@"' with_secret_service "$@"
