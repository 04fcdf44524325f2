#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the local test service.
# The service listens on 127.0.0.1:${VELMORA_SERVICE_PORT:-18080} and ends with the client.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
port="${VELMORA_SERVICE_PORT:-18080}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVELMORA_API_BASE_URL="http://127.0.0.1:$port"

# The service exits when its standard input closes, that is when this script ends.
coproc service { exec "$build/tools/velmora_testservice" --port "$port" --exit-on-stdin-eof; }
read -r ready <&"${service[0]}"
echo "run-client: $ready"
echo "run-client: sign in as alice / alice-password (the seeded accounts are in tools/testservice/README.md)"

launcher=()
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    # No desktop session (a fresh machine): a private Secret Service lets signing in keep its tokens.
    launcher=("$root/tests/support/with_secret_service.sh")
fi
"${launcher[@]}" "$build/velmorax" "$@"
