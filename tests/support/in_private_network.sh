#!/bin/sh
# in_private_network.sh COMMAND [ARGS...]
#
# Runs COMMAND in a network namespace of its own with only the loopback interface up, so that media code
# under test cannot reach any address outside this machine.
set -eu
exec unshare --net sh -c 'ip link set lo up && exec "$@"' in_private_network "$@"
