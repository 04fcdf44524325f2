// The group management page with 2,000 members: the first frame after the group's detail arrives (its
// reading, the page's content and the painted member rows in view), and a frame of scrolling through
// the members. The detail comes from a transport that holds the answer until the benchmark lets it go.

#include "features/im/application/im_state_providers.h"
#include "features/im/groups/im_group_manage_page.h"

#include "core/network/api_client.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/network/http_client.h"
#include "core/storage/storage_providers.h"
#include "features/auth/application/auth_profile.h"

#include "frame_measurement.h"
#include "held_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using velmora::benchmarks::HeldBackend;
using velmora::benchmarks::heldBackend;
using velmora::benchmarks::render;
using velmora::benchmarks::reportMedianAndMax;
using velmora::benchmarks::settle;
using velmora::benchmarks::threadCpuMs;

using namespace velmora;

// Opens the group page against a backend that queues its request, then releases the answer and
// times what follows. One benchmark builds a fresh container and page per iteration and times from
// the release to the first render with members. The other loads a single page once and times
// repeated scroll steps on it. Both share one process-wide backend, so its queue of held requests
// must be emptied by each page before the next one opens. A page refers to its container and has
// to be destroyed before it.
constexpr int kMembers = 2000;
constexpr qint64 kOwner = 1001;

// The members vary so that rows differ: every ninth has an empty display name, every fourth has
// the public number 0, and the flags follow periods of 13 and 17. Member 0 is the owner, members
// 50, 100 and so on up to 1950 are admins. Ids start at the owner's, so member 1 is 1002 with
// public number 881002.
QByteArray groupDetailJson()
{
    QJsonArray members;
    for (int i = 0; i < kMembers; ++i) {
        const qint64 id = kOwner + i;
        members.append(QJsonObject{{"user_id", id},
                                   {"display_name", i % 9 == 0 ? QString() : QStringLiteral("成员 %1 · Member").arg(i)},
                                   {"login_id", QStringLiteral("member%1").arg(i)},
                                   {"public_user_no", i % 4 == 0 ? 0 : 880000 + id},
                                   {"role", i == 0 ? "owner" : (i % 50 == 0 ? "admin" : "member")},
                                   {"muted", i % 13 == 0},
                                   {"membership_active", i % 17 != 0}});
    }
    return QJsonDocument(QJsonObject{{"name", "两千人的群"},
                                     {"group_no", "20260001"},
                                     {"my_role", "owner"},
                                     {"owner_user_id", kOwner},
                                     {"members", members},
                                     {"allow_member_invite", true},
                                     {"allow_view_member_contact", true}})
        .toJson(QJsonDocument::Compact);
}

// The held backend, answering the group's detail with the 2,000 members.
HeldBackend &backend()
{
    // The static's initializer runs once, so the answer is registered a single time however many
    // containers are made.
    static HeldBackend &made = []() -> HeldBackend & {
        HeldBackend &held = heldBackend();
        held.answer(QStringLiteral("/group"), groupDetailJson());
        return held;
    }();
    return made;
}

// Signs in the same id that the detail names as owner, which keeps the profile consistent with the
// "owner" role in the answer.
class OwnerProfile : public auth::AuthProfileNotifier
{
public:
    QCoro::Task<std::optional<auth::AuthUser>> build() override
    {
        auth::AuthUser user;
        user.id = kOwner;
        co_return user;
    }
};

std::unique_ptr<state::ProviderContainer> makeContainer(const QString &preferencesFile)
{
    // Called for its side effect: the answer is registered before this container can create an
    // HTTP client.
    backend();
    auto container = std::make_unique<state::ProviderContainer>();
    container->overrideWith(storage::preferencesFilePathProvider,
                            state::Provider<QString>([preferencesFile](state::Ref) { return preferencesFile; }));
    container->overrideWith(network::httpClientProvider, state::Provider<std::shared_ptr<network::HttpClient>>([](state::Ref) {
                                network::HttpClientOptions options;
                                options.baseUrl = QStringLiteral("http://127.0.0.1:9");
                                return network::HttpClient::create(options);
                            }));
    container->overrideWith(auth::authProfileProvider, state::AsyncNotifierProvider<auth::AuthProfileNotifier>([] {
                                return std::make_unique<OwnerProfile>();
                            }));
    // Completes at once with an empty list, so friends add no request to the held queue.
    container->overrideWith(im::imFriendsProvider, state::FutureProvider<QList<im::ImFriend>>(
                                                       [](state::Ref) -> QCoro::Task<QList<im::ImFriend>> { co_return {}; }));
    container->read(auth::authProfileProvider);
    return container;
}

bool shown(const im::ImGroupManagePage &page)
{
    // A detail alone is not enough; the page must also have finished loading. The wait loops and
    // the check after the timed part share this condition.
    return page.detail() && !page.isLoading();
}

// Opens the page and waits until its request for the detail is held.
std::unique_ptr<im::ImGroupManagePage> openPage(state::ProviderContainer &container)
{
    auto page = std::make_unique<im::ImGroupManagePage>(container, QStringLiteral("103"), QStringLiteral("两千人的群"));
    page->resize(414, 736);
    page->show();
    // Gives up after 1000 passes of at most 5 ms each, about 5 seconds, and returns the page even
    // if nothing was requested. The caller can detect that by an empty held queue.
    for (int i = 0; i < 1000 && backend().held.empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle();
    return page;
}

void BM_ImGroupMembers_FirstFrame2000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString preferences = dir.filePath(QStringLiteral("preferences.json"));
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = makeContainer(preferences);
        auto page = openPage(*container);
        // Paints the waiting state before the clock starts, so the measured render is not the
        // page's first one.
        render(*page, image);
        if (backend().held.empty())
            state.SkipWithError("the page asked for nothing");
        // This timer yields the per-frame samples for the median and maximum, while the
        // framework's own timing is paused around setup and teardown.
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        backend().arriveAll();
        while (!shown(*page) && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
        // Delivers events still queued by the arrival, such as layout requests, so the render
        // shows the page with its members laid out.
        QCoreApplication::sendPostedEvents();
        render(*page, image);
        state.PauseTiming();
        frames.push_back(timer.nsecsElapsed() / 1e6);
        // Catches a wait that ran into the 5 second limit as well as an incomplete list. Testing
        // shown() first keeps the detail from being dereferenced when there is none.
        if (!shown(*page) || page->detail()->members.size() != kMembers)
            state.SkipWithError("the members did not arrive");
        page.reset();
        container.reset();
        // Deferred deletions are not handled by processEvents(), so they are flushed explicitly
        // here. Otherwise objects of finished iterations would pile up and could burden later
        // ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    reportMedianAndMax(state, std::move(frames));
}
BENCHMARK(BM_ImGroupMembers_FirstFrame2000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ImGroupMembers_ScrollStep(benchmark::State &state)
{
    QTemporaryDir dir;
    auto container = makeContainer(dir.filePath(QStringLiteral("preferences.json")));
    auto page = openPage(*container);
    backend().arriveAll();
    QElapsedTimer waited;
    waited.start();
    while (!shown(*page) && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    settle();
    // Found by object name, so renaming the scroll area in the page makes this benchmark skip with
    // an error.
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("groupContent"));
    if (!scroll) {
        state.SkipWithError("no content");
        return;
    }
    QScrollBar *bar = scroll->verticalScrollBar();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        // Jumps back to the top when a full step would pass the end; a bar left at its maximum
        // would stop moving and the frames would measure no scrolling. With a maximum of 1000, the
        // values run 0, 97, up to 970, then 0 again.
        bar->setValue(bar->value() + 97 > bar->maximum() ? 0 : bar->value() + 97);
        QCoreApplication::sendPostedEvents();
        render(*page, image);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
    }
    // The percentiles below are picked by index and need sorted samples. With 1500 frames, p50 is
    // index 750 and p99 is index 1485, which leaves 14 samples above it.
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["cpu_p99_ms"] = cpuFrames[std::min(cpuFrames.size() - 1, cpuFrames.size() * 99 / 100)];
    // Tells whether the steps moved anything: with a range of 0 the bar would stay at the top.
    state.counters["scroll_range_px"] = bar->maximum();
}
BENCHMARK(BM_ImGroupMembers_ScrollStep)->Unit(benchmark::kMicrosecond)->Iterations(1500);

} // namespace
