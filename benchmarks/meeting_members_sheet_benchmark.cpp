// The in-meeting members sheet of a room of 15,000 members on the phone-sized window: opening it, from
// the sheet's making to its first painted frame with the members (the room and member reads answered as
// soon as they are asked, so the figure is the client's reading, rows and paint), and a reload in which
// one member changed (read again, one row filled again, painted). The host's view: the mic queue, the
// four all-guest actions and a manage button per guest.

#include "features/meeting/application/meeting_room_realtime_provider.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/members/meeting_members_sheet.h"

#include "core/async/fire_and_forget.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "design_system/components/virtual_list_view.h"

#include "frame_measurement.h"
#include "held_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velmora::benchmarks::meeting_members {
namespace {

constexpr qint64 kRoom = 7;
constexpr int kMembers = 15000;
constexpr qint64 kHost = 1001;

QByteArray membersJson(int raisedHands)
{
    QJsonArray members;
    for (int i = 0; i < kMembers; ++i) {
        const qint64 id = kHost + i;
        members.append(QJsonObject{{"user_id", id},
                                   {"role", i == 0 ? "host" : "member"},
                                   {"login_id", QStringLiteral("member%1").arg(i)},
                                   {"full_name", i % 7 == 0 ? QString() : QStringLiteral("成员 %1 · Member").arg(i)},
                                   {"hand_raised", i > 0 && i <= raisedHands},
                                   {"hand_raised_at", i},
                                   {"mic_muted_by_host", i % 11 == 0},
                                   {"is_self", i == 0}});
    }
    return QJsonDocument(QJsonObject{{"members", members},
                                     {"mic_queue", QJsonArray{}},
                                     {"mic_queue_enabled", true},
                                     {"floor_user_id", 0}})
        .toJson(QJsonDocument::Compact);
}

HeldBackend &backend()
{
    static HeldBackend &made = []() -> HeldBackend & {
        HeldBackend &held = heldBackend();
        held.answer(QStringLiteral("/meeting/rooms/%1").arg(kRoom),
                    QJsonDocument(QJsonObject{{"room", QJsonObject{{"id", kRoom}, {"host_user_id", kHost}}}})
                        .toJson(QJsonDocument::Compact));
        held.answer(QStringLiteral("/meeting/rooms/%1/members").arg(kRoom), membersJson(0));
        return held;
    }();
    return made;
}

std::unique_ptr<state::ProviderContainer> makeContainer()
{
    backend();
    auto container = std::make_unique<state::ProviderContainer>();
    container->overrideWith(network::httpClientProvider, state::Provider<std::shared_ptr<network::HttpClient>>([](state::Ref) {
                                network::HttpClientOptions options;
                                options.baseUrl = QStringLiteral("http://127.0.0.1:9");
                                return network::HttpClient::create(options);
                            }));
    container->overrideWith(meeting::meetingRoomRealtimeStreamProvider(kRoom),
                            state::StreamProvider<QJsonObject>([](state::Ref, state::StreamSink<QJsonObject>) {}));
    return container;
}

// Whether the sheet shows a failure's text.
bool failureShown(const meeting::MeetingMembersSheet &sheet)
{
    const QWidget *error = sheet.findChild<QWidget *>(QStringLiteral("meetingMembersError"));
    return error && error->isVisibleTo(&sheet);
}

// Lets every read arrive as soon as it is asked, until the sheet shows what `shown` waits for. While no
// read is held the thread sleeps in the event loop, as the application's does while the members are read
// on a worker: spinning, it would take that worker's CPU whenever the machine is busy.
bool answerUntilShown(const meeting::MeetingMembersSheet &sheet, const std::function<bool()> &shown)
{
    QTimer bound; // wakes the loop now and then, so that the wait ends even when nothing else happens
    bound.start(50);
    QElapsedTimer waited;
    waited.start();
    while (!shown() && waited.elapsed() < 20000) {
        backend().arriveAll();
        QCoreApplication::processEvents(backend().held.empty() ? QEventLoop::WaitForMoreEvents
                                                               : QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents();
    return shown() && !failureShown(sheet);
}

// The sheet's list: the row above the members, then one row per member (only those in view have widgets).
const design::VirtualListView &listOf(const meeting::MeetingMembersSheet &sheet)
{
    return *sheet.findChild<design::VirtualListView *>(QStringLiteral("meetingMembersList"));
}

bool everyMemberListed(const meeting::MeetingMembersSheet &sheet)
{
    return listOf(sheet).rowCount() == 1 + kMembers;
}

// Raised hands come first: the first member's row is the one who raises a hand while it is raised.
bool firstListedHandRaised(const meeting::MeetingMembersSheet &sheet)
{
    const design::VirtualListView &list = listOf(sheet);
    return list.rowCount() > 1 && list.row(1).key == QStringLiteral("member:%1").arg(kHost + 1);
}

std::unique_ptr<meeting::MeetingMembersSheet> openSheet(state::ProviderContainer &container)
{
    auto sheet = std::make_unique<meeting::MeetingMembersSheet>(
        container, meeting::MeetingMembersSheetArgs{.roomId = kRoom, .viewerUserId = kHost, .viewerIsHost = true});
    sheet->resize(414, 456); // 62 % of the 736-high window
    sheet->show();
    return sheet;
}

// The in-meeting page reads the room's members as it opens, before anyone can open the sheet, and that
// read warms the heap of the thread that reads them. The process reads them once too, untimed.
void readMembersAsThePageDoes()
{
    auto container = makeContainer();
    const auto read = std::make_shared<bool>(false);
    const auto reading = [](meeting::MeetingRepository meetings, std::shared_ptr<bool> done) -> QCoro::Task<> {
        auto listing = meetings.listMeetingMembers(kRoom);
        co_await std::move(listing);
        *done = true;
    };
    async::fireAndForget(reading(container->read(meeting::meetingRepositoryProvider), read), "benchmark");
    QElapsedTimer waited;
    waited.start();
    while (!*read && waited.elapsed() < 20000) {
        backend().arriveAll();
        QCoreApplication::processEvents();
    }
}

void BM_MeetingMembersSheet_Open15000(benchmark::State &state)
{
    readMembersAsThePageDoes();
    QImage image(QSize(414, 456), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = makeContainer();
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        auto sheet = openSheet(*container);
        const bool shown = answerUntilShown(*sheet, [&] { return everyMemberListed(*sheet); });
        render(*sheet, image);
        state.PauseTiming();
        frames.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown)
            state.SkipWithError("the members did not show");
        sheet.reset();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    reportMedianAndMax(state, std::move(frames));
}
BENCHMARK(BM_MeetingMembersSheet_Open15000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MeetingMembersSheet_ReloadOneChanged15000(benchmark::State &state)
{
    auto container = makeContainer();
    auto sheet = openSheet(*container);
    if (!answerUntilShown(*sheet, [&] { return everyMemberListed(*sheet); })) {
        state.SkipWithError("the members did not show");
        return;
    }
    QImage image(QSize(414, 456), QImage::Format_ARGB32_Premultiplied);
    // One member raises a hand and lowers it again, turn by turn.
    const QByteArray answers[] = {membersJson(1), membersJson(0)};
    std::vector<double> frames;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        backend().answer(QStringLiteral("/meeting/rooms/%1/members").arg(kRoom), answers[turn % 2]);
        const bool raised = turn % 2 == 0;
        ++turn;
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        sheet->reloadInBackground();
        const bool shown = answerUntilShown(*sheet, [&] { return firstListedHandRaised(*sheet) == raised; });
        render(*sheet, image);
        state.PauseTiming();
        frames.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown)
            state.SkipWithError("the reload did not show");
        state.ResumeTiming();
    }
    reportMedianAndMax(state, std::move(frames));
}
BENCHMARK(BM_MeetingMembersSheet_ReloadOneChanged15000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace velmora::benchmarks::meeting_members
