#!/usr/bin/env bash
# Runs every benchmark the way it needs to run and prints one table: figure | goal | measured | met.
#
#   scripts/bench.sh [--only NAME] [build-dir]
#
# build-dir (default build/ or $VELMORA_BUILD_DIR) holds the benchmarks (target all_benchmarks) and what
# scripts/bench-startup.sh needs; make it a Release build for figures that mean something, and for the
# local test service so that the signed-in start-up can be measured:
#   CMAKE_BUILD_TYPE=Release VELMORA_BUILD_DIR=build-release scripts/build.sh -DVELMORA_API_BASE_URL=http://127.0.0.1:18080
# --only NAME runs one benchmark (the names are in the list below). Each benchmark's whole output goes to
# <build-dir>/bench-logs/NAME.log; the figures are its lines "figure <name> <value>" (benchmarks/figure.h).
# Exits with 1 when a goal is missed or a benchmark fails, 2 on a wrong argument. A program that is not
# built shows as "not built" and fails nothing. Benchmarks are noisy on a busy machine: check the load.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# name | program, under the build folder's benchmarks/ (or the repository for a script) | how it runs:
#   offscreen  on Qt's offscreen platform;
#   media      also in a network namespace of its own with only loopback, on the synthetic camera and a
#              sine tone (tests/support/in_private_network.sh);
#   quiet      the same with silence for a microphone;
#   x          under Xvfb, which the script starts itself;
#   google CASE FIGURE  one case of a Google Benchmark program, offscreen: its mean real time in ms is the
#              figure (not built while the program has no such case).
benchmarks=(
    "startup|scripts/bench-startup.sh|x"
    "chat-open|velmora_chat_open_benchmark|offscreen"
    "send-to-display|velmora_send_to_display_benchmark|offscreen"
    "delivery|velmora_realtime_benchmark|offscreen"
    "requests|velmora_request_count_benchmark|offscreen"
    "event-burst|velmora_event_burst_benchmark|offscreen"
    "media|velmora_webrtc_media_benchmark|media"
    "call-setup|velmora_call_setup_benchmark|media"
    "call-grid|velmora_rtc_call_grid_benchmark|offscreen"
    "call-steady|velmora_call_steady_benchmark|media"
    "sfu|velmora_sfu_benchmark|media"
    "meeting-clients|velmora_meeting_clients_benchmark|quiet"
    "meeting-bots|velmora_meeting_bots_benchmark|media"
    "meeting-churn|velmora_meeting_churn_benchmark|media"
    "meeting-stage|velmora_meeting_stage_benchmark|offscreen"
    "members-sheet|velmora_widget_benchmarks|google BM_MeetingMembersSheet_Open15000 meeting_members.open_ms"
    "large-room|velmora_meeting_large_room_benchmark|offscreen"
    "meeting-chat|velmora_meeting_chat_benchmark|offscreen"
    "image-viewer|velmora_image_viewer_benchmark|offscreen"
)

# benchmark | figure | what it is | comparison (<, <=, =; "-" when no goal is set) | goal | unit. A goal
# "@figure" is another figure of the same run.
goals=(
    "startup|startup.signed_out.ratio|start-up signed out: first window / bare Qt window|<=|2.0|x"
    "startup|startup.signed_out.resident_mb|start-up signed out: resident 5 s later|<|60|MB"
    "startup|startup.signed_in.ratio|start-up signed in (home): first window / bare Qt window|<=|1.8|x"
    "startup|startup.signed_in.resident_mb|start-up signed in (home): resident 5 s later|<|60|MB"
    "chat-open|chat_open.median_ms|chat open (200 cached, 100 outbox): first rows, median|<|50|ms"
    "chat-open|chat_open.huge_message.median_ms|chat open (newest 3 MB unbroken): first rows, median|<|100|ms"
    "chat-open|chat_open.many_lines.median_ms|chat open (newest 10,000 lines): first rows, median|<|50|ms"
    "send-to-display|send_to_display.median_ms|send to display, two clients: median|<|30|ms"
    "delivery|delivery.median_ms|delivery over the event socket: median|<|10|ms"
    "delivery|delivery.p99_ms|delivery over the event socket: p99|<|30|ms"
    "requests|requests.per_message|requests per message, two open chats|<|6|"
    "requests|requests.unruled_per_message|requests per message that no rule asks for|=|0|"
    "requests|requests.list_reloads_per_client|list reloads per message and client|<=|1|"
    "event-burst|event_burst.messages.requests|10,000 message events: reloads and read marks|<=|20|"
    "event-burst|event_burst.messages.growth_mib|10,000 message events: resident growth, settled|<|10|MiB"
    "event-burst|event_burst.presence.growth_mib|10,000 presence events: resident growth|<|5|MiB"
    "media|media.first_frame.median_ms|offer to first remote frame: median|<|150|ms"
    "media|media.nine_streams.cpu_cores|nine streams decoded and painted: CPU|<|0.5|cores"
    "media|media.nine_streams.mib_per_connection|nine streams: resident per peer connection|-||MiB"
    "call-setup|call_setup.caller.median_ms|call set-up, caller: tap to first frame, median|<|300|ms"
    "call-setup|call_setup.callee.median_ms|call set-up, callee: tap to first frame, median|<|300|ms"
    "call-grid|call_grid.p99_ms|nine call tiles: page paint p99|<|5|ms"
    "call-grid|call_grid.cpu_cores|nine call tiles: client CPU|-||cores"
    "call-steady|call_steady.cpu_cores|1:1 video call, busier client: CPU|<=|0.2|cores"
    "call-steady|call_steady.faults_per_s|1:1 video call, client with more: page faults per second|-||"
    "call-steady|call_steady.resident_mib|1:1 video call, larger client: resident|-||MiB"
    "sfu|sfu.cpu_cores|SFU forwarding 4 members: service CPU|-||cores"
    "sfu|sfu.added.median_ms|SFU forwarding: latency added, median|-||ms"
    "sfu|sfu.added.p99_ms|SFU forwarding: latency added, p99|-||ms"
    "meeting-clients|meeting_join.new_meeting.median_ms|meeting join to first frame, new meeting: median|<|500|ms"
    "meeting-clients|meeting_join.same_meeting.median_ms|meeting join to first frame, one meeting: median|<|500|ms"
    "meeting-clients|meeting_join.same_meeting.last_ms|meeting join to first frame, one meeting: 22nd join|<|500|ms"
    "meeting-clients|meeting_join.25.tiles_ms|a member joining a meeting of 25 publishers: every tile on screen showing its picture|-||ms"
    "meeting-clients|meeting_join.100.tiles_ms|a member joining a meeting of 100 publishers: every tile on screen showing its picture|-||ms"
    "meeting-clients|meeting_join.300.tiles_ms|a member joining a meeting of 300 publishers: every tile on screen showing its picture|<|2000|ms"
    "meeting-clients|meeting_member.25.cpu_cores|a member at 414 px, meeting of 25 publishers: CPU|<=|0.3|cores"
    "meeting-clients|meeting_member.25.resident_mb|a member at 414 px, meeting of 25 publishers: resident|<|200|MB"
    "meeting-clients|meeting_member.25.video_streams|a member at 414 px, meeting of 25 publishers: video streams received (goal: tiles shown + 2)|<=|@meeting_member.25.shown_plus_two|"
    "meeting-clients|meeting_member.25.all_tiles.cpu_cores|the member of 25 on a window with every tile in view: CPU|<=|0.4|cores"
    "meeting-clients|meeting_member.25.all_tiles.resident_mb|the member of 25 on a window with every tile in view: resident|<|200|MB"
    "meeting-clients|meeting_member.100.cpu_cores|a member at 414 px, meeting of 100 publishers: CPU|<=|0.3|cores"
    "meeting-clients|meeting_member.100.resident_mb|a member at 414 px, meeting of 100 publishers: resident|<|200|MB"
    "meeting-clients|meeting_member.100.video_streams|a member at 414 px, meeting of 100 publishers: video streams received (goal: tiles shown + 2)|<=|@meeting_member.100.shown_plus_two|"
    "meeting-clients|meeting_member.300.cpu_cores|a member at 414 px, meeting of 300 publishers: CPU|<=|0.3|cores"
    "meeting-clients|meeting_member.300.resident_mb|a member at 414 px, meeting of 300 publishers: resident|<|200|MB"
    "meeting-clients|meeting_member.300.video_streams|a member at 414 px, meeting of 300 publishers: video streams received (goal: tiles shown + 2)|<=|@meeting_member.300.shown_plus_two|"
    "meeting-clients|meeting_member.300.camera_on.cpu_cores|a member at 414 px, meeting of 300 publishers, sending her camera: CPU|-||cores"
    "meeting-clients|meeting_scroll.first_frame.median_ms|a tile scrolled into view (meeting of 300): first frame, median of 20|<=|300|ms"
    "meeting-clients|meeting_scroll.first_frame.max_ms|a tile scrolled into view (meeting of 300): first frame, slowest of 20|<=|600|ms"
    "meeting-clients|meeting_service.kept_mib|the service after a meeting of 300 ended: kept over before|<|20|MiB"
    "meeting-bots|meeting_bots.connect.median_ms|eight SFU bots: connect to all eight decoded, median|<|1000|ms"
    "meeting-bots|meeting_bots.cpu_cores|eight SFU bots: peer CPU|<|0.5|cores"
    "meeting-bots|meeting_bots.resident_mib|eight SFU bots: peer resident|-||MiB"
    "meeting-churn|churn.first_frame.median_ms|1,000 arrivals and departures in one meeting: newcomer's first frame, median|<|500|ms"
    "meeting-churn|churn.first_frame.p99_ms|1,000 arrivals and departures: newcomer's first frame, p99|<|500|ms"
    "meeting-churn|churn.first_frame.max_ms|1,000 arrivals and departures: newcomer's first frame, slowest|-||ms"
    "meeting-churn|churn.missed|1,000 arrivals and departures: newcomers not shown within 5 s|=|0|"
    "meeting-churn|churn.first_frame.first_50_median_ms|1,000 arrivals and departures: first 50 arrivals' median|-||ms"
    "meeting-churn|churn.first_frame.last_50_median_ms|1,000 arrivals and departures: last 50 arrivals' median (goal: the first 50's, 1.5x)|<=|@churn.first_frame.first_50_limit_ms|ms"
    "meeting-churn|churn.sections.last|1,000 arrivals and departures: the staying member's sections after the last (goal: after the first)|<=|@churn.sections.first|"
    "meeting-churn|churn.refused_offers|1,000 arrivals and departures: SFU offers refused for too many sections|=|0|"
    "meeting-stage|stage.9_streams.414x736.cpu_p99_ms|stage paint, 9 streams, 414x736: CPU p99|<|8|ms"
    "meeting-stage|stage.9_streams.1280x800.cpu_p99_ms|stage paint, 9 streams, 1280x800: CPU p99|<|8|ms"
    "meeting-stage|stage.25_streams.414x736.cpu_p99_ms|stage paint, 25 streams, 414x736: CPU p99|<|8|ms"
    "meeting-stage|stage.25_streams.1280x800.cpu_p99_ms|stage paint, 25 streams, 1280x800: CPU p99|<|8|ms"
    "meeting-stage|stage.9_streams.414x736.p99_ms|stage paint, 9 streams, 414x736: wall p99 (on an idle machine)|<|8|ms"
    "meeting-stage|stage.9_streams.1280x800.p99_ms|stage paint, 9 streams, 1280x800: wall p99 (on an idle machine)|<|8|ms"
    "meeting-stage|stage.25_streams.414x736.p99_ms|stage paint, 25 streams, 414x736: wall p99 (on an idle machine)|<|8|ms"
    "meeting-stage|stage.25_streams.1280x800.p99_ms|stage paint, 25 streams, 1280x800: wall p99 (on an idle machine)|<|8|ms"
    "members-sheet|meeting_members.open_ms|members sheet with 15,000 members: open|<|300|ms"
    "large-room|large_room.update.cpu_max_ms|meeting of 15,000: a room update's UI-thread CPU, slowest|<|50|ms"
    "large-room|large_room.update.stall_max_ms|meeting of 15,000: a room update's longest UI-thread stall, slowest (on an idle machine)|<|50|ms"
    "large-room|large_room.members_sheet.quiet_open_max_ms|meeting of 15,000, quiet: members sheet tapped to painted, slowest|<|300|ms"
    "large-room|large_room.members_sheet.busy_open_max_ms|meeting of 15,000, busy (members events, a speaker): members sheet tapped to painted, slowest|<|300|ms"
    "meeting-chat|meeting_chat.median_ms|in-meeting chat of 10,000: one event merged, median|-||ms"
    "meeting-chat|meeting_chat.p99_ms|in-meeting chat of 10,000: one event merged, p99|-||ms"
    "image-viewer|image_viewer.first_frame.median_ms|image viewer, 6000x4000 JPEG: first frame, median|-||ms"
    "image-viewer|image_viewer.peak_mib|image viewer: peak resident growth (goal: a full decode's)|<|@image_viewer.full_decode_peak_mib|MiB"
)

# google_benchmark PROGRAM CASE FIGURE: runs the case and prints its lines and its mean real time as the figure.
google_benchmark() {
    local lines
    lines=$(QT_QPA_PLATFORM=offscreen "$1" --benchmark_filter="^$2(/|\$)" --benchmark_format=csv)
    echo "$lines"
    awk -F, -v figure="$3" 'NR > 1 && $3 != "" {
        scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
        print "figure " figure " " $3 * scale
    }' <<< "$lines"
}

# has_google_case PROGRAM CASE: whether the program lists the case.
has_google_case() {
    [ -x "$1" ] && QT_QPA_PLATFORM=offscreen "$1" --benchmark_list_tests --benchmark_filter="^$2(/|\$)" 2>/dev/null | grep -q .
}

only=
while [ $# -gt 0 ]; do
    case "$1" in
        --only) only="${2:-}"; shift 2 || true ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "bench: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
build="$(realpath "${1:-${VELMORA_BUILD_DIR:-$root/build}}")"
if [ -n "$only" ] && ! printf '%s\n' "${benchmarks[@]}" | grep -q "^$only|"; then
    echo "bench: no benchmark \"$only\"; the names: $(printf '%s\n' "${benchmarks[@]}" | cut -d'|' -f1 | tr '\n' ' ')" >&2
    exit 2
fi
logs="$build/bench-logs"
mkdir -p "$logs"

declare -A figures state # figure -> value; benchmark -> "ran", "failed" or "not built"
selected=()
for entry in "${benchmarks[@]}"; do
    [ -z "$only" ] || [ "${entry%%|*}" = "$only" ] && selected+=("$entry")
done
index=0
for entry in "${selected[@]}"; do
    IFS='|' read -r name program how <<< "$entry"
    read -r how case figure <<< "$how"
    index=$((index + 1))
    log="$logs/$name.log"
    case "$how" in
        x) command=("$root/$program" "$build") ;;
        google) command=(google_benchmark "$build/benchmarks/$program" "$case" "$figure") ;;
        offscreen) command=(env QT_QPA_PLATFORM=offscreen "$build/benchmarks/$program") ;;
        media|quiet)
            microphone=sine
            [ "$how" = quiet ] && microphone=silence
            command=(env QT_QPA_PLATFORM=offscreen VELMORA_CAMERA=test-pattern VELMORA_MICROPHONE="$microphone"
                VELMORA_WEBRTC_LOOPBACK_ONLY=1 "$root/tests/support/in_private_network.sh" "$build/benchmarks/$program") ;;
    esac
    if { [ "$how" != x ] && [ ! -x "$build/benchmarks/$program" ]; } ||
        { [ "$how" = google ] && ! has_google_case "$build/benchmarks/$program" "$case"; }; then
        echo "bench: [$index/${#selected[@]}] $name: $program is not built"
        state[$name]="not built"
        continue
    fi
    echo "bench: [$index/${#selected[@]}] $name: running $program (output in $log)"
    started=$SECONDS
    if "${command[@]}" > "$log" 2>&1; then
        state[$name]=ran
        echo "bench: [$index/${#selected[@]}] $name: done in $((SECONDS - started)) s"
    else
        state[$name]=failed
        echo "bench: [$index/${#selected[@]}] $name: FAILED after $((SECONDS - started)) s; the end of its output:"
        tail -n 5 "$log" | sed 's/^/    /'
    fi
    while read -r _ figure value; do
        figures[$figure]=$value
    done < <(grep -a '^figure ' "$log" || true)
done

# The table: one row per figure of the benchmarks that ran, and whether its goal is met.
missed=0
format='%-64s | %-14s | %-14s | %s\n'
echo
# shellcheck disable=SC2059
printf "$format" "figure" "goal" "measured" "met"
printf '%s\n' "$(printf "$format" "" "" "" "" | tr ' |' '-+')"
for row in "${goals[@]}"; do
    IFS='|' read -r name figure what compare goal unit <<< "$row"
    [ -n "${state[$name]:-}" ] || continue
    if [[ "$goal" == @* ]]; then
        goal="${figures[${goal#@}]:-}"
        [ -z "$goal" ] || goal=$(printf '%.1f' "$goal")
    fi
    shown_goal="$compare ${goal:-?}${unit:+ $unit}"
    [ "$compare" = - ] && shown_goal="-"
    value="${figures[$figure]:-}"
    if [ -n "$value" ]; then
        measured="$(printf '%.2f' "$value") $unit"
        if [ "$compare" = - ]; then
            met="-"
        elif [ -n "$goal" ] && awk -v m="$value" -v g="$goal" -v c="$compare" \
            'BEGIN { exit !((c == "<" && m < g) || (c == "<=" && m <= g) || (c == "=" && m == g)) }'; then
            met=yes
        else
            met=NO
            missed=1
        fi
    elif [ "${state[$name]}" = "not built" ]; then
        measured="not built"; met="-"
    else
        measured="${state[$name]}"; met=NO; missed=1
        [ "$measured" = ran ] && measured="not printed"
    fi
    # shellcheck disable=SC2059
    printf "$format" "$what" "$shown_goal" "$measured" "$met"
done
echo
echo "bench: load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
exit "$missed"
