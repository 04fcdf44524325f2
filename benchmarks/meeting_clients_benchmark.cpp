// Meetings between real clients, each a process with its own profile (tests/support/chat_client), over
// loopback through the test service's SFU on the WebRTC plug-in's synthetic devices:
// - joining: Alice hosts a video meeting; Bob, on the pre-join page, taps "join" (the consent given as soon
//   as it is asked) until the first frame of Alice's video shows, read on the machine's monotonic clock;
//   two joins to warm up, then the median and maximum of 20 (Bob leaves between joins), into the same
//   meeting each time and then into a new meeting of Alice's each time;
// - a member at 414 px in meetings of 25, 100 and 300 publishers: Alice and Carol with their cameras on and
//   silent bots of the SFU (320x240, 15 fps each) making up the rest with Bob; Bob joins anew in each, as a guest
//   does (microphone and camera off), timed from "join" until every tile on his screen shows its picture; then,
//   after ten seconds of settling, his client's CPU time per second and resident memory over ten seconds, and
//   the video streams the SFU forwards him against the tiles his stage says it shows; in the meeting of 25, the
//   same again on a window of 1280x2200 whose gallery shows every tile, so that every camera is received;
// - a tile scrolled into view, in the meeting of 300: Bob's gallery one row down, from the scroll to the first
//   frame of every tile that came into view, 20 rows (rows that showed a sliver before bring no new tile and are
//   not counted); then his CPU again with his camera on (the synthetic test pattern), for comparison;
// - the service after that meeting: its resident memory before the others joined (a bot having come and gone, so
//   that the bots' encoders are loaded), with all of them, and five seconds after Alice ended the meeting, which
//   is to be back within 20 MiB.
//
// Run it in a private network namespace with the synthetic devices:
//   VELMORA_CAMERA=test-pattern VELMORA_MICROPHONE=silence VELMORA_WEBRTC_LOOPBACK_ONLY=1
//   tests/support/in_private_network.sh build/benchmarks/velmora_meeting_clients_benchmark

#include "figure.h"
#include "percentile.h"
#include "process_usage.h"
#include "seeded_client.h"

#include "support/chat_client/chat_client_process.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::benchmarks::percentile;

namespace {

constexpr int kJoins = 20;
// The meetings' publishers: the three members and bots.
constexpr int kPublishers[] = {25, 100, 300};
constexpr int kMembers = 3;
constexpr int kBotsPerCall = 16;
constexpr int kScrolls = 20;

// A process's CPU time per second and its most resident memory over ten seconds, after ten of settling.
struct Usage
{
    double cpuCores = 0;
    double peakMiB = 0;
    double seconds = 0;
};

Usage usageOf(qint64 pid)
{
    std::this_thread::sleep_for(10s);
    const double cpuBefore = benchmarks::cpuSecondsOf(pid);
    const auto from = std::chrono::steady_clock::now();
    Usage usage;
    for (int second = 0; second < 10; ++second) {
        std::this_thread::sleep_for(1s);
        usage.peakMiB = std::max(usage.peakMiB, benchmarks::residentMiBOf(pid));
    }
    usage.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    usage.cpuCores = (benchmarks::cpuSecondsOf(pid) - cpuBefore) / usage.seconds;
    return usage;
}

QString valueOf(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        if (line.startsWith(key + u' '))
            return line.mid(key.size() + 1);
    }
    throw std::runtime_error("no " + key.toStdString() + " in the reply");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    network::useHttpBackend(velmora_http_backend());
    testing::TestServiceLauncher service;
    service.start();
    QTemporaryDir profiles;
    const auto clientOf = [&](const char *name) {
        auto process = benchmarks::seededClient(service, name, profiles.filePath(QString::fromLatin1(name)));
        process->start();
        return process;
    };
    try {
        auto alice = clientOf("alice");
        auto bob = clientOf("bob");
        // Alice's meeting, connected and sending her camera; its pre-join location and password.
        QString roomId, number, password, prejoin;
        const auto host = [&] {
            const QStringList started = alice->run(QStringLiteral("meeting-start"), 45s);
            roomId = valueOf(started, QStringLiteral("room"));
            number = valueOf(started, QStringLiteral("number"));
            password = valueOf(started, QStringLiteral("password"));
            prejoin = QStringLiteral("/meeting/prejoin?roomId=%1&mode=video&t=Bench&code=%2").arg(roomId, number);
            alice->run(QStringLiteral("meeting-prejoin-join"), 45s);
            alice->run(QStringLiteral("meeting-consent yes"), 45s);
            alice->run(QStringLiteral("meeting-video self 5"), 45s);
        };
        // Bob's joins, into one meeting or each into a new one.
        const auto measureJoins = [&](bool newMeetingEach) {
            std::vector<double> joins, asked, connected;
            for (int i = -2; i < kJoins; ++i) {
                if (newMeetingEach) {
                    alice->run(QStringLiteral("meeting-end"), 45s);
                    alice->run(QStringLiteral("back"));
                    host();
                }
                bob->run(QStringLiteral("open ") + prejoin);
                bob->run(QStringLiteral("fill meetingPrejoinPassword ") + password);
                const QStringList timed = bob->run(QStringLiteral("meeting-join-timed 1001"), 45s);
                bob->run(QStringLiteral("meeting-leave-room"), 45s);
                bob->run(QStringLiteral("back"));
                if (i < 0)
                    continue;
                joins.push_back(valueOf(timed, QStringLiteral("first")).toDouble() / 1e6);
                asked.push_back(valueOf(timed, QStringLiteral("asked")).toDouble() / 1e6);
                connected.push_back(valueOf(timed, QStringLiteral("connected")).toDouble() / 1e6);
            }
            std::printf("joining %s through the SFU, %d joins, from \"join\" on the pre-join page to the first "
                        "frame of the host's video:\n  median %.1f ms, max %.1f ms (the consent asked after a median "
                        "of %.1f ms, connected after %.1f ms)\n  each:",
                        newMeetingEach ? "a new meeting each time" : "one meeting again and again", kJoins,
                        percentile(joins, 0.5), *std::max_element(joins.begin(), joins.end()),
                        percentile(asked, 0.5), percentile(connected, 0.5));
            for (const double join : joins)
                std::printf(" %.0f", join);
            std::printf("\n");
            const std::string figure = newMeetingEach ? "meeting_join.new_meeting" : "meeting_join.same_meeting";
            benchmarks::printFigure((figure + ".median_ms").c_str(), percentile(joins, 0.5));
            benchmarks::printFigure((figure + ".last_ms").c_str(), joins.back());
        };
        host();
        measureJoins(false);
        measureJoins(true);

        // Bots come and go once first: their encoders' libraries are loaded on first use and stay.
        testing::waitFor(service.sfuControl(QStringLiteral("bots"), {{QStringLiteral("meeting_room_id"), roomId.toLongLong()},
                                                                     {QStringLiteral("speaking"), false}}));
        testing::waitFor(service.sfuControl(QStringLiteral("bots/remove"), {{QStringLiteral("meeting_room_id"), roomId.toLongLong()}}));
        const double serviceBefore = benchmarks::residentMiBOf(service.processId());
        auto carol = clientOf("carol");
        carol->run(QStringLiteral("meeting-join-number %1 %2").arg(number, password), 45s);
        carol->run(QStringLiteral("meeting-consent yes"), 45s);
        carol->run(QStringLiteral("meeting-camera on"), 45s);
        int bots = 0;
        std::vector<double> scrolls;
        for (const int publishers : kPublishers) {
            // The service adds at most kBotsPerCall bots a call; their ids count up from 9001.
            while (bots < publishers - kMembers) {
                const int count = std::min(kBotsPerCall, publishers - kMembers - bots);
                testing::waitFor(service.sfuControl(QStringLiteral("bots"),
                                                    {{QStringLiteral("meeting_room_id"), roomId.toLongLong()},
                                                     {QStringLiteral("count"), count},
                                                     {QStringLiteral("speaking"), false}}));
                bots += count;
            }
            bob->run(QStringLiteral("open ") + prejoin);
            bob->run(QStringLiteral("fill meetingPrejoinPassword ") + password);
            const QStringList joined = bob->run(QStringLiteral("meeting-join-timed all"), 45s);
            const double joinMs = valueOf(joined, QStringLiteral("first")).toDouble() / 1e6;
            const Usage usage = usageOf(bob->processId());
            const int shown = valueOf(bob->run(QStringLiteral("meeting-shown")), QStringLiteral("shown")).section(u' ', 0, 0).toInt();
            int videoStreams = 0;
            for (const QJsonObject &session : testing::waitFor(service.sfuSessions())) {
                if (session.value(QStringLiteral("user_id")).toInteger() != 1002)
                    continue;
                for (const QJsonValue &link : session.value(QStringLiteral("sending")).toArray()) {
                    const QJsonObject sent = link.toObject();
                    if (sent.value(QStringLiteral("kind")).toString() == u"video" && !sent.value(QStringLiteral("mid")).toString().isEmpty())
                        ++videoStreams;
                }
            }
            std::printf("a member's client at 414x736 in a meeting of %d publishers (3 members and %d bots, 320x240, "
                        "15 fps): every tile on screen showing its picture %.0f ms after \"join\"; %.2f CPU seconds "
                        "per second, %.1f MiB resident (most over %.0f s); %d video streams forwarded for %d tiles shown\n",
                        publishers, bots, joinMs, usage.cpuCores, usage.peakMiB, usage.seconds, videoStreams, shown);
            const std::string figure = "meeting_member." + std::to_string(publishers);
            benchmarks::printFigure(("meeting_join." + std::to_string(publishers) + ".tiles_ms").c_str(), joinMs);
            benchmarks::printFigure((figure + ".cpu_cores").c_str(), usage.cpuCores);
            benchmarks::printFigure((figure + ".resident_mb").c_str(), usage.peakMiB * 1.048576);
            benchmarks::printFigure((figure + ".video_streams").c_str(), videoStreams);
            benchmarks::printFigure((figure + ".shown_plus_two").c_str(), shown + 2);
            if (publishers == kPublishers[0]) {
                // Every tile in view and every camera received: a window whose gallery holds all of them (four
                // columns of seven rows), each tile's video waited for on the stage.
                bob->run(QStringLiteral("window 1280x2200"));
                QStringList members{QStringLiteral("1001"), QStringLiteral("1003")};
                for (int bot = 0; bot < bots; ++bot)
                    members.append(QString::number(9001 + bot));
                for (const QString &member : members)
                    bob->run(QStringLiteral("meeting-video %1 10").arg(member), 45s);
                const Usage everyTile = usageOf(bob->processId());
                std::printf("the same member at 1280x2200, every tile in view: %.2f CPU seconds per second, %.1f MiB "
                            "resident; %s\n",
                            everyTile.cpuCores, everyTile.peakMiB,
                            qPrintable(bob->run(QStringLiteral("meeting-shown")).value(0)));
                benchmarks::printFigure((figure + ".all_tiles.cpu_cores").c_str(), everyTile.cpuCores);
                benchmarks::printFigure((figure + ".all_tiles.resident_mb").c_str(), everyTile.peakMiB * 1.048576);
                bob->run(QStringLiteral("window 414x736"));
            }
            if (publishers != kPublishers[std::size(kPublishers) - 1]) {
                bob->run(QStringLiteral("meeting-leave-room"), 45s);
                bob->run(QStringLiteral("back"));
                continue;
            }
            // Tiles scrolled into view, one row at a time (a row of which a sliver showed before brings none).
            for (int scroll = 0; int(scrolls.size()) < kScrolls && scroll < 2 * kScrolls; ++scroll) {
                const QStringList scrolled = bob->run(QStringLiteral("meeting-scroll-timed"), 45s);
                if (valueOf(scrolled, QStringLiteral("new")).toInt() > 0)
                    scrolls.push_back(valueOf(scrolled, QStringLiteral("first")).toDouble() / 1e6);
            }
        }
        std::printf("a tile scrolled into view in the meeting of %d, from the scroll to its first frame, %d rows:\n"
                    "  median %.1f ms, slowest %.1f ms\n  each:",
                    kPublishers[std::size(kPublishers) - 1], kScrolls, percentile(scrolls, 0.5),
                    *std::max_element(scrolls.begin(), scrolls.end()));
        for (const double scroll : scrolls)
            std::printf(" %.0f", scroll);
        std::printf("\n");
        benchmarks::printFigure("meeting_scroll.first_frame.median_ms", percentile(scrolls, 0.5));
        benchmarks::printFigure("meeting_scroll.first_frame.max_ms", *std::max_element(scrolls.begin(), scrolls.end()));
        bob->run(QStringLiteral("meeting-camera on"), 45s);
        const Usage sending = usageOf(bob->processId());
        std::printf("the same member sending his camera: %.2f CPU seconds per second, %.1f MiB resident\n",
                    sending.cpuCores, sending.peakMiB);
        benchmarks::printFigure("meeting_member.300.camera_on.cpu_cores", sending.cpuCores);

        // The meeting ends: nothing of it stays in the service.
        const double serviceInMeeting = benchmarks::residentMiBOf(service.processId());
        alice->run(QStringLiteral("meeting-end"), 45s);
        bob->run(QStringLiteral("meeting-ended"), 45s);
        carol->run(QStringLiteral("meeting-ended"), 45s);
        std::this_thread::sleep_for(5s);
        const double serviceAfter = benchmarks::residentMiBOf(service.processId());
        std::printf("the service around that meeting: %.1f MiB resident before the others joined, %.1f MiB with all "
                    "of them, %.1f MiB 5 s after it ended, %d media pipelines left\n",
                    serviceBefore, serviceInMeeting, serviceAfter, testing::waitFor(service.sfuPipelines()));
        benchmarks::printFigure("meeting_service.kept_mib", serviceAfter - serviceBefore);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
