#!/bin/sh
# stand_in_service.sh <how it ends> [the launcher's arguments...]: a stand-in for velmora_testservice in
# the launcher's own tests. It reports ports as the service does, waits for the end of its input, takes
# a moment as a sanitized service's leak check does, then ends as told: "clean" (status 0), "leak" (a
# leak report on standard error, status 23, as LeakSanitizer ends), "status" (status 3) or "crash".
echo "velmora_testservice port=1 proxy_port=2"
cat > /dev/null
sleep 0.3
case "$1" in
    leak) echo "==4242==ERROR: LeakSanitizer: detected memory leaks" >&2; exit 23 ;;
    status) exit 3 ;;
    crash) kill -SEGV $$ ;;
esac
exit 0
