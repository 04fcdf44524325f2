// Meetings between real clients, each a process with its own profile (tests/support/chat_client), over
// loopback through the test service's SFU on the WebRTC plug-in's synthetic devices:
// - joining: Alice hosts a video meeting; Bob, on the pre-join page, taps "join" (the consent given as soon
//   as it is asked) until the first frame of Alice's video shows, read on the machine's monotonic clock;
//   two joins to warm up, then the median and maximum of 20 (Bob leaves between joins), into the same
//   meeting each time and then into a new meeting of Alice's each time;
// - a member at steady state: Alice, Bob and Carol with their cameras on and 22 bots of the SFU (320x240,
//   15 fps each), 25 tiles on Bob's stage: Bob's client's CPU time per second and resident memory over ten
//   seconds, after ten seconds of settling.
// - the service after that meeting of 25: its resident memory before the others joined (a bot having come
//   and gone, so that the bots' encoders are loaded), with all 25, and five seconds after Alice ended the
//   meeting, which is to be back within 20 MiB.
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
// With the three members, a stage of 25 tiles.
constexpr int kBots = 22;
constexpr int kBotsPerCall = 16;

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

        // Three members with cameras and 22 bots. What the service holds before is measured once a bot has come
        // and gone (its encoders' libraries are loaded on first use and stay).
        testing::waitFor(service.sfuControl(QStringLiteral("bots"), {{QStringLiteral("meeting_room_id"), roomId.toLongLong()},
                                                                     {QStringLiteral("speaking"), false}}));
        testing::waitFor(service.sfuControl(QStringLiteral("bots/remove"), {{QStringLiteral("meeting_room_id"), roomId.toLongLong()}}));
        const double serviceBefore = benchmarks::residentMiBOf(service.processId());
        auto carol = clientOf("carol");
        bob->run(QStringLiteral("open ") + prejoin);
        bob->run(QStringLiteral("fill meetingPrejoinPassword ") + password);
        bob->run(QStringLiteral("meeting-prejoin-join"), 45s);
        bob->run(QStringLiteral("meeting-consent yes"), 45s);
        bob->run(QStringLiteral("meeting-camera on"), 45s);
        carol->run(QStringLiteral("meeting-join-number %1 %2").arg(number, password), 45s);
        carol->run(QStringLiteral("meeting-consent yes"), 45s);
        carol->run(QStringLiteral("meeting-camera on"), 45s);
        // The service adds at most kBotsPerCall bots a call; their ids count up from 9001.
        for (int added = 0; added < kBots; added += kBotsPerCall) {
            testing::waitFor(service.sfuControl(QStringLiteral("bots"),
                                                {{QStringLiteral("meeting_room_id"), roomId.toLongLong()},
                                                 {QStringLiteral("count"), std::min(kBotsPerCall, kBots - added)},
                                                 {QStringLiteral("speaking"), false}}));
        }
        QStringList others{QStringLiteral("1001"), QStringLiteral("1003")};
        for (int bot = 0; bot < kBots; ++bot)
            others.append(QString::number(9001 + bot));
        for (const QString &member : others)
            bob->run(QStringLiteral("meeting-video %1 10 offstage").arg(member), 45s);
        std::this_thread::sleep_for(10s);
        const qint64 pid = bob->processId();
        const double cpuBefore = benchmarks::cpuSecondsOf(pid);
        const auto from = std::chrono::steady_clock::now();
        double peak = 0;
        for (int second = 0; second < 10; ++second) {
            std::this_thread::sleep_for(1s);
            peak = std::max(peak, benchmarks::residentMiBOf(pid));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const double cpu = benchmarks::cpuSecondsOf(pid) - cpuBefore;
        const QString video = bob->run(QStringLiteral("meeting-video 9001 1 offstage"), 45s).value(0);
        std::printf("a member's client in a meeting of 3 members and %d bots (320x240, 15 fps), %s of bot 9001:\n"
                    "  %.2f CPU seconds per second, %.1f MiB resident (most over %.0f s)\n",
                    kBots, qPrintable(video), cpu / seconds, peak, seconds);
        benchmarks::printFigure("meeting_member.cpu_cores", cpu / seconds);
        benchmarks::printFigure("meeting_member.resident_mb", peak * 1.048576);

        // The meeting ends: nothing of it stays in the service.
        const double serviceInMeeting = benchmarks::residentMiBOf(service.processId());
        alice->run(QStringLiteral("meeting-end"), 45s);
        bob->run(QStringLiteral("meeting-ended"), 45s);
        carol->run(QStringLiteral("meeting-ended"), 45s);
        std::this_thread::sleep_for(5s);
        const double serviceAfter = benchmarks::residentMiBOf(service.processId());
        std::printf("the service around that meeting: %.1f MiB resident before the others joined, %.1f MiB with all "
                    "25, %.1f MiB 5 s after it ended, %d media pipelines left\n",
                    serviceBefore, serviceInMeeting, serviceAfter, testing::waitFor(service.sfuPipelines()));
        benchmarks::printFigure("meeting_service.kept_mib", serviceAfter - serviceBefore);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
