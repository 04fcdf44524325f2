#!/bin/sh
# without_library.sh PREFIX COMMAND [ARGS...]
#
# Runs COMMAND in a mount namespace of its own in which every library of the dynamic loader's cache whose
# soname starts with PREFIX (libavcodec.so. hides each installed version) is an empty file, as if it had
# been removed after the build. Nothing changes outside the namespace.
set -eu
PATH="$PATH:/usr/sbin:/sbin"
exec unshare --mount --propagation private sh -c '
    prefix="$1"; shift
    hidden=0
    for file in $(ldconfig -p | awk -v prefix="$prefix" "index(\$1, prefix) == 1 { print \$NF }"); do
        mount --bind /dev/null "$file"
        hidden=$((hidden + 1))
    done
    [ "$hidden" -gt 0 ] || { echo "without_library: no library named $prefix*" >&2; exit 1; }
    exec "$@"' without_library "$@"
