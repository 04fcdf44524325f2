// A meeting of 15,000 members on the in-meeting page at 414x736, the members' answer just under the
// client's 4 MiB limit of a response (a rule of tools/testservice answers the members' read; the room is a
// real one of the service, with a scripted meeting peer). Two measures of how the page bears the room:
// - a room update: a members event read and applied until the stage shows the change (one member's
//   hand raised or lowered, turn by turn), ten times for the UI thread's CPU time, looked at every 25 ms
//   (each look wakes the event loop, a system call that is dear on a virtual machine: looking every
//   millisecond cost more CPU than the update), then ten times for its longest stall, the most a 1 ms
//   heartbeat timer was late while the update ran, and the time until the stage showed it;
// - the members sheet opened from the control bar to its first painted frame with every member, ten
//   times at pauses that fall on different moments of the page's one-second tick, in a quiet meeting and
//   then in a busy one: a members event every 500 ms, each read and applied, whose answers take turns
//   (a guest leaves as another comes, a hand goes up and down), and a guest speaking in bursts (the
//   speaking set changing every 560 ms, each change redrawn).
// Prints the median and the slowest of each, and figures of the slowest. Run with QT_QPA_PLATFORM=offscreen;
// it starts tools/testservice as the tests do.

#include "figure.h"
#include "percentile.h"

#include "features/meeting/application/meeting_speaking_monitor.h"
#include "features/meeting/in_call/controls/meeting_controls_sheet.h"
#include "features/meeting/in_call/meeting_in_call_fixture.h"
#include "features/meeting/in_call/members/meeting_members_sheet.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_stage_panes.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "design_system/components/virtual_list_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

using namespace velmora;
using namespace velmora::meeting;
using namespace Qt::StringLiterals;
using velmora::benchmarks::percentile;
namespace vt = velmora::testing;

namespace {

constexpr int kMembers = 15000;
constexpr qint64 kFirstGuest = 100000;
constexpr int kRuns = 10;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The members' answer: alice hosting, then the guests; the first guest's hand raised or not, and the last
// guest in her place or gone with another in hers.
QJsonObject membersAnswer(bool firstGuestHand, bool lastGuestSwapped = false)
{
    QJsonArray members;
    members.append(QJsonObject{{"user_id", vt::kAlice.id},
                               {"role", "host"},
                               {"login_id", "alice"},
                               {"full_name", "Alice"},
                               {"avatar_url", ""},
                               {"hand_raised", false},
                               {"hand_raised_at", 0},
                               {"mic_muted_by_host", false},
                               {"cam_muted_by_host", false},
                               {"chat_muted_by_host", false},
                               {"is_self", true}});
    for (int i = 1; i < kMembers; ++i) {
        const qint64 id = kFirstGuest + (i == kMembers - 1 && lastGuestSwapped ? kMembers : i);
        members.append(QJsonObject{{"user_id", id},
                                   {"role", "member"},
                                   {"login_id", u"member%1"_s.arg(id)},
                                   {"full_name", i % 7 == 0 ? QString() : u"成员 %1 · Member"_s.arg(id)},
                                   {"avatar_url", u"/media/avatars/%1.png"_s.arg(id)},
                                   {"hand_raised", i == 1 && firstGuestHand},
                                   {"hand_raised_at", i},
                                   {"mic_muted_by_host", i % 11 == 0},
                                   {"cam_muted_by_host", false},
                                   {"chat_muted_by_host", false},
                                   {"is_self", false}});
    }
    return QJsonObject{
        {"members", members}, {"mic_queue", QJsonArray{}}, {"mic_queue_enabled", true}, {"floor_user_id", 0}};
}

// What the UI thread did while the event loop ran from `start` until `done` held (or 30 s passed), looked at
// every `period`.
struct UiSpan
{
    double cpuMs = 0;
    double longestStallMs = 0; // the most the look was late
    double wallMs = 0;
    bool done = false;
};

constexpr std::chrono::milliseconds kStallPeriod{1};
constexpr std::chrono::milliseconds kCpuPeriod{25};

UiSpan runUntil(const std::function<void()> &start, const std::function<bool()> &done,
                std::chrono::milliseconds period = kStallPeriod)
{
    UiSpan span;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(period);
    QElapsedTimer wall;
    qint64 last = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const qint64 now = wall.nsecsElapsed();
        span.longestStallMs = std::max(span.longestStallMs, double(now - last) / 1e6 - double(period.count()));
        last = now;
        if (done()) {
            span.done = true;
            loop.quit();
        } else if (wall.elapsed() > 30000) {
            loop.quit();
        }
    });
    const double cpuStart = threadCpuMs();
    wall.start();
    heartbeat.start();
    QTimer::singleShot(0, &loop, start);
    loop.exec();
    span.cpuMs = threadCpuMs() - cpuStart;
    span.wallMs = double(wall.nsecsElapsed()) / 1e6;
    return span;
}

void printSpread(const char *what, const std::vector<double> &values, const char *unit)
{
    std::printf("%s: median %.1f %s, slowest %.1f %s (", what, percentile(values, 0.5), unit, percentile(values, 1.0),
                unit);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf(i == 0 ? "%.0f" : " %.0f", values[i]);
    std::printf(")\n");
}

class MeetingLargeRoomBenchmark : public MeetingInCallFixture
{
protected:
    void answerMembers(qint64 roomId, bool firstGuestHand)
    {
        vt::waitFor(service->clearRules());
        vt::ServiceRule rule;
        rule.path = u"/meeting/rooms/%1/members"_s.arg(roomId);
        rule.method = "GET";
        rule.status = 200;
        rule.body = membersAnswer(firstGuestHand);
        vt::waitFor(service->addRule(rule));
    }

    // Members' answers that take turns, read after read: a guest leaves as another comes, a hand goes up
    // and comes down. Three, so that the page, whose reads alternate with the open sheet's, sees changes too.
    void answerMembersInTurn(qint64 roomId)
    {
        vt::waitFor(service->clearRules());
        vt::ServiceRule rule;
        rule.path = u"/meeting/rooms/%1/members"_s.arg(roomId);
        rule.method = "GET";
        rule.status = 200;
        rule.bodies = {membersAnswer(true, true), membersAnswer(false, false), membersAnswer(false, true)};
        vt::waitFor(service->addRule(rule));
    }

    // The first guest's hand as the gallery shows it; none while its tile is not shown.
    static std::optional<bool> firstGuestHandShown(MeetingInCallPage &page)
    {
        for (const MeetingStageTileWidget *tile : page.stage().videoStage()->gallery()->grid()->shownTiles()) {
            if (tile->view().tile.memberUid == kFirstGuest + 1)
                return tile->view().tile.handRaised;
        }
        return std::nullopt;
    }

    QWidget *membersControl(vt::ScreensHarness &h)
    {
        auto *controls = h.find<MeetingControlsSheet>(u"meetingControlsSheet"_s);
        if (!controls->expanded())
            h.click(controls->findChild<QWidget *>(u"meetingControlsPeekBar"_s));
        return controls->findChild<QWidget *>(u"meetingControl:members"_s);
    }
};

TEST_F(MeetingLargeRoomBenchmark, FifteenThousandMembers)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    h.entry->resize(414, 736);
    const MeetingRoom room = openConnected(h);
    auto *page = h.pageAs<MeetingInCallPage>();
    ASSERT_NE(page, nullptr);
    const qsizetype answerBytes = QJsonDocument(membersAnswer(true)).toJson(QJsonDocument::Compact).size();
    ASSERT_LT(answerBytes, 4 * 1024 * 1024);

    // The room grows to its 15,000 members.
    answerMembers(room.id, false);
    page->controller().handleRoomEvent({MeetingRoomEventKind::members, QJsonObject{{"room_id", room.id}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().memberRows().size() == kMembers; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstGuestHandShown(*page) == false; }, 60000));

    // Ten updates for the CPU time, then ten for the stalls and the time to the stage.
    std::vector<double> updateCpu, updateStall, updateWall;
    for (int run = 0; run < 2 * kRuns; ++run) {
        const bool forCpu = run < kRuns;
        const bool raised = run % 2 == 0;
        answerMembers(room.id, raised);
        QTest::qWait(100 + run % kRuns * 97);
        const UiSpan span = runUntil(
            [&] {
                page->controller().handleRoomEvent({MeetingRoomEventKind::members, QJsonObject{{"room_id", room.id}}});
            },
            [&] { return firstGuestHandShown(*page) == raised; }, forCpu ? kCpuPeriod : kStallPeriod);
        ASSERT_TRUE(span.done) << "the stage did not show update " << run;
        if (forCpu) {
            updateCpu.push_back(span.cpuMs);
        } else {
            updateStall.push_back(span.longestStallMs);
            updateWall.push_back(span.wallMs);
        }
    }

    // The sheet opened in a quiet meeting, then in a busy one: members events come every 500 ms, and the
    // speaking set changes every second poll of the speaking monitor, as while somebody talks with pauses.
    design::ModalHost *modals = h.app()->modalHost();
    const auto openSheets = [&](std::vector<double> &opens, std::vector<double> &stalls) {
        for (int run = 0; run < kRuns; ++run) {
            QWidget *button = membersControl(h);
            ASSERT_NE(button, nullptr);
            QTest::qWait(100 + run * 97);
            QElapsedTimer timer;
            timer.start();
            const UiSpan span = runUntil([&] { h.click(button); },
                                         [&] {
                                             auto *sheet = modals->count() > 0
                                                 ? qobject_cast<MeetingMembersSheet *>(modals->topContent())
                                                 : nullptr;
                                             // The row above the members, then one row per member.
                                             const auto *list = sheet
                                                 ? sheet->findChild<design::VirtualListView *>(u"meetingMembersList"_s)
                                                 : nullptr;
                                             return list && list->rowCount() == 1 + kMembers;
                                         });
            ASSERT_TRUE(span.done) << "the members did not show in open " << run;
            h.entry->window()->repaint();
            opens.push_back(double(timer.nsecsElapsed()) / 1e6);
            stalls.push_back(span.longestStallMs);
            modals->closeTop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return modals->count() == 0; }, 5000));
        }
    };
    std::vector<double> quietOpens, quietStalls, busyOpens, busyStalls;
    openSheets(quietOpens, quietStalls);
    answerMembersInTurn(room.id);
    QTimer bursts, events;
    bool talking = false;
    int eventsSent = 0, handChangesShown = 0;
    std::optional<bool> handShown = firstGuestHandShown(*page);
    QObject::connect(&bursts, &QTimer::timeout, [&] {
        talking = !talking;
        peers.back()->speaking(talking ? QSet<qint64>{kFirstGuest + 1} : QSet<qint64>{});
    });
    QObject::connect(&events, &QTimer::timeout, [&] {
        const std::optional<bool> hand = firstGuestHandShown(*page);
        handChangesShown += hand != handShown ? 1 : 0;
        handShown = hand;
        page->controller().handleRoomEvent({MeetingRoomEventKind::members, QJsonObject{{"room_id", room.id}}});
        ++eventsSent;
    });
    bursts.start(2 * MeetingSpeakingMonitor::kSpeechPollPeriod);
    events.start(500);
    openSheets(busyOpens, busyStalls);
    bursts.stop();
    events.stop();
    // The busy meeting was busy: its answers reached the stage.
    ASSERT_GT(handChangesShown, 0) << "of " << eventsSent << " members events";

    std::printf("a meeting of %d members (the members' answer %.2f MiB) on a 414x736 page, %d runs each; the busy "
                "meeting had %d members events and the stage showed the first guest's hand change %d times\n",
                kMembers, double(answerBytes) / (1024 * 1024), kRuns, eventsSent, handChangesShown);
    printSpread("room update, UI thread CPU (looked at every 25 ms)", updateCpu, "ms");
    printSpread("room update, longest UI-thread stall", updateStall, "ms");
    printSpread("room update, event to the stage shown", updateWall, "ms");
    printSpread("members sheet in a quiet meeting, tap to the first frame of every member", quietOpens, "ms");
    printSpread("members sheet in a quiet meeting, longest UI-thread stall while it opened", quietStalls, "ms");
    printSpread("members sheet in a busy meeting, tap to the first frame of every member", busyOpens, "ms");
    printSpread("members sheet in a busy meeting, longest UI-thread stall while it opened", busyStalls, "ms");
    benchmarks::printFigure("large_room.update.cpu_max_ms", percentile(updateCpu, 1.0));
    benchmarks::printFigure("large_room.update.stall_max_ms", percentile(updateStall, 1.0));
    benchmarks::printFigure("large_room.members_sheet.quiet_open_max_ms", percentile(quietOpens, 1.0));
    benchmarks::printFigure("large_room.members_sheet.busy_open_max_ms", percentile(busyOpens, 1.0));
}

} // namespace
