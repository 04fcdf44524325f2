// The workspace's chats tab with 2,000 conversations: the first frame after the list arrives, a scroll
// step, and the patch from one new message (which rows are filled again and which repaint).

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/workspace/im_workspace_chats_tab.h"
#include "features/im/workspace/im_workspace_conversation_row.h"

#include "design_system/components/virtual_list_view.h"
#include "features/auth/application/auth_profile.h"

#include "frame_measurement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using velmora::benchmarks::render;
using velmora::benchmarks::reportMedianAndMax;
using velmora::benchmarks::settle;
using velmora::benchmarks::threadCpuMs;

using namespace velmora;

constexpr int kConversations = 2000;
constexpr qint64 kMe = 1001;
// Conversation ids run from 500000 to 501999, apart from the peer ids (3001 to 4999) and kMe.
constexpr qint64 kFirstId = 500000;

// Derives each record from its index alone, so each run sees the same list. Index 7, for example,
// is an unpinned direct chat with peer 3007 and 7 unread messages; index 5 is a group without a
// peer.
QList<im::ImConversation> conversations()
{
    QList<im::ImConversation> list;
    list.reserve(kConversations);
    for (int i = 0; i < kConversations; ++i) {
        im::ImConversation c;
        c.id = kFirstId + i;
        c.type = i % 5 == 0 ? QStringLiteral("group") : QStringLiteral("direct");
        c.title = QStringLiteral("会话 %1 · Project sync").arg(i);
        c.lastMessage = QStringLiteral("好的，明天上午十点在会议室见。See you at 10.");
        // Each conversation is a minute older than the one before, so the list is made in
        // newest-first order.
        c.lastMessageAt = 1717000000 - i * 60;
        // One in seven has a count, from 0 to 129, which covers one, two and three digits: index
        // 105 gives 105, and index 133 gives 133 % 130 = 3.
        c.unreadCount = i % 7 == 0 ? i % 130 : 0;
        c.peerUserId = c.type == QStringLiteral("direct") ? std::optional<qint64>(3000 + i) : std::nullopt;
        c.peerOnline = i % 3 == 0;
        // The first four are pinned, the lowest index most recently; the rest carry a pin time of
        // 0.
        c.pinned = i < 4;
        c.pinnedAt = c.pinned ? 1716000000 - i : 0;
        list.append(c);
    }
    return list;
}

// Empty until the benchmark hands the list over, as the service's answer would.
class ArrivingList : public im::ImConversationsNotifier
{
public:
    // Completes at once with an empty list and makes no request, so the tab can be shown and
    // settled before the measured list exists.
    QCoro::Task<QList<im::ImConversation>> build() override { co_return QList<im::ImConversation>(); }
    // Publishes the list as loaded data directly, without running build() again.
    void arrive(QList<im::ImConversation> list) { setState(state::AsyncValue<QList<im::ImConversation>>::data(std::move(list))); }
};

// The cast is unchecked, so the container must come from makeContainer(), whose override creates
// an ArrivingList.
ArrivingList &arriving(state::ProviderContainer &container)
{
    return static_cast<ArrivingList &>(container.notifier(im::imConversationsProvider));
}

// Answers the profile with a user that has only an id set, without a sign-in or a request.
class SignedInProfile : public auth::AuthProfileNotifier
{
public:
    QCoro::Task<std::optional<auth::AuthUser>> build() override
    {
        auth::AuthUser user;
        user.id = kMe;
        co_return user;
    }
};

// Replaces the conversations, the profile, the friends and the friend requests with coroutines
// that finish without a request, so service replies for these do not enter the timings. The tab is
// given a reference to the container, so the caller must keep the container alive longer than the
// tab.
std::unique_ptr<state::ProviderContainer> makeContainer()
{
    auto container = std::make_unique<state::ProviderContainer>();
    container->overrideWith(im::imConversationsProvider, state::AsyncNotifierProvider<im::ImConversationsNotifier>([] {
                                return std::make_unique<ArrivingList>();
                            }));
    container->overrideWith(auth::authProfileProvider, state::AsyncNotifierProvider<auth::AuthProfileNotifier>([] {
                                return std::make_unique<SignedInProfile>();
                            }));
    container->overrideWith(im::imFriendsProvider, state::FutureProvider<QList<im::ImFriend>>(
                                                       [](state::Ref) -> QCoro::Task<QList<im::ImFriend>> { co_return {}; }));
    container->overrideWith(im::imFriendRequestsProvider,
                            state::FutureProvider<QList<im::ImFriendRequestItem>>(
                                [](state::Ref) -> QCoro::Task<QList<im::ImFriendRequestItem>> { co_return {}; }));
    // Reads the profile now, so that its build is started before a tab exists and not within a
    // measured frame.
    container->read(auth::authProfileProvider);
    return container;
}

// Each iteration builds a new container and tab, because only a tab that is still empty shows the
// cost of a first fill. Setup and teardown run with the benchmark's clock paused.
void BM_ImWorkspaceChats_FirstFrame2000(benchmark::State &state)
{
    const QList<im::ImConversation> list = conversations();
    QImage image(QSize(414, 640), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = makeContainer();
        auto tab = std::make_unique<im::ImWorkspaceChatsTab>(*container, im::ImOpenChatAction());
        tab->resize(414, 640);
        tab->show();
        // The empty tab is settled and painted once beforehand, which keeps the one-time cost of
        // showing it out of the frame.
        settle();
        render(*tab, image);
        // A second clock beside the benchmark's own, since the library reports an average and the
        // median and maximum need each frame's time.
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        // The frame consists of publishing the list, delivering the events this queued, and
        // painting. Without sendPostedEvents the queued work would fall outside the frame.
        arriving(*container).arrive(list);
        QCoreApplication::sendPostedEvents();
        render(*tab, image);
        state.PauseTiming();
        frames.push_back(timer.nsecsElapsed() / 1e6);
        if (tab->list()->rowCount() < kConversations)
            state.SkipWithError("the rows did not arrive");
        // The tab goes before the container it refers to. Objects handed to deleteLater() are then
        // deleted explicitly, as no event loop runs here to do it; otherwise they could pile up
        // and burden later iterations.
        tab.reset();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    reportMedianAndMax(state, std::move(frames));
}
BENCHMARK(BM_ImWorkspaceChats_FirstFrame2000)->Unit(benchmark::kMillisecond)->Iterations(20);

// One tab serves all steps, so this measures a list that is already filled. Each step moves,
// delivers the queued events and paints, timed both by wall clock and by thread CPU time, which
// leaves out waiting for the processor.
void BM_ImWorkspaceChats_ScrollStep(benchmark::State &state)
{
    auto container = makeContainer();
    im::ImWorkspaceChatsTab tab(*container, im::ImOpenChatAction());
    tab.resize(414, 640);
    tab.show();
    settle();
    arriving(*container).arrive(conversations());
    settle();
    QImage image(QSize(414, 640), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    int offset = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        // Moves 97 pixels a step and returns to the top when the next step would pass the end:
        // with a maximum of 1000 the offsets are 97, 194 up to 970, then 0.
        offset = offset + 97 > tab.list()->maxScrollOffset() ? 0 : offset + 97;
        tab.list()->jumpTo(offset);
        QCoreApplication::sendPostedEvents();
        render(tab, image);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
    }
    // Sorting turns percentiles into plain indexing: of 1,500 frames the median is at index 750
    // and the 99th percentile at index 1485. The lists must not be empty.
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["cpu_p99_ms"] = cpuFrames[std::min(cpuFrames.size() - 1, cpuFrames.size() * 99 / 100)];
    state.counters["built"] = tab.list()->builtRowCount();
}
BENCHMARK(BM_ImWorkspaceChats_ScrollStep)->Unit(benchmark::kMicrosecond)->Iterations(1500);

// Counts the paint events of the row widgets on screen: whole rows, and the narrow strips under the
// list's scroll thumb (which repaints over every row when the list changes).
class PaintCounter : public QObject
{
public:
    int rows = 0;
    int strips = 0;
    // Meant for widgets only, because `watched` is cast unchecked. Returns false so that the row
    // still paints itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // A paint wider than half the row counts as a whole row, anything else as a strip: in
            // a 414-pixel row, 414 is a row and 12 is a strip. A row painted twice is counted
            // twice.
            const QRect painted = static_cast<QPaintEvent *>(event)->region().boundingRect();
            (painted.width() * 2 > static_cast<QWidget *>(watched)->width() ? rows : strips) += 1;
        }
        return false;
    }
};

// Times only the patch and the delivery of the events it queued. Finding the rows, the repaint and
// the comparison run with the clock paused, and the counters report averages per message.
void BM_ImWorkspaceChats_PatchOneMessage(benchmark::State &state)
{
    auto container = makeContainer();
    im::ImWorkspaceChatsTab tab(*container, im::ImOpenChatAction());
    tab.resize(414, 640);
    tab.show();
    settle();
    ArrivingList &notifier = arriving(*container);
    notifier.arrive(conversations());
    settle();
    design::VirtualListView *list = tab.list();

    qint64 messageId = 1;
    // Later than the newest time in conversations(), and raised for each message, so each one is
    // the latest in the whole list.
    qint64 now = 1718000000;
    double rebound = 0;
    double repainted = 0;
    double strips = 0;
    double moved = 0;
    double onScreen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A conversation on screen below the pinned ones gets a message and moves to the top of the
        // unpinned rows: the rows between shift down by one.
        std::vector<std::pair<im::ImWorkspaceConversationRow *, im::ImWorkspaceChatRowModel>> before;
        // Together with the stored models, which are copies, this records how the screen looked
        // before the patch. Entries are keyed by row widget, not by conversation, since the
        // question is which widgets had work to do.
        std::vector<std::pair<im::ImWorkspaceConversationRow *, int>> positions;
        PaintCounter counter;
        for (int i = 0; i < list->rowCount(); ++i) {
            auto *row = qobject_cast<im::ImWorkspaceConversationRow *>(list->rowWidget(i));
            // Leaves out rows without a widget, rows of another kind, and rows that are hidden or
            // wholly clipped, whose visible region is empty.
            if (!row || !row->isVisible() || !row->visibleRegion().boundingRect().isValid())
                continue;
            before.emplace_back(row, row->model());
            positions.emplace_back(row, row->y());
            row->installEventFilter(&counter);
        }
        // Looked up anew each time because the previous message changed the order. The direct
        // section must hold at least six rows.
        const qint64 target = tab.sections().direct[5].conversation.id;
        const QJsonObject data{{"id", messageId++},
                               {"conversation_id", target},
                               {"sender_id", 4000},
                               {"client_msg_id", "c"},
                               {"content", "下午三点的评审改到四点了。"},
                               {"content_type", "text"},
                               {"created_at", ++now}};
        state.ResumeTiming();
        // The patch may decline a message by returning false; the run is then marked as failed, as
        // its timings would mean nothing.
        if (!notifier.tryPatchMessageCreatedFromWs(data))
            state.SkipWithError("the patch was declined");
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        QCoreApplication::processEvents(); // the real repaint of what changed
        for (const auto &[row, model] : before) {
            // A widget whose model differs from its copy was filled again, whether its own
            // conversation changed or it now shows another one.
            rebound += row->model() == model ? 0 : 1;
            row->removeEventFilter(&counter);
        }
        // Counts widgets that were shifted, with or without new content.
        for (const auto &[row, y] : positions)
            moved += row->y() != y ? 1 : 0;
        repainted += counter.rows;
        strips += counter.strips;
        onScreen += double(before.size());
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["rows_on_screen"] = onScreen / n;
    state.counters["rows_refilled"] = rebound / n;
    state.counters["rows_moved"] = moved / n;
    state.counters["rows_repainted"] = repainted / n;
    state.counters["thumb_strips"] = strips / n;
}
BENCHMARK(BM_ImWorkspaceChats_PatchOneMessage)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
