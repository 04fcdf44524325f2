// The home dashboard at 414 x 736: its first frame (the page made, laid out and painted whole) and a
// frame of scrolling through its sections (the scroll area painted whole: what a scroll repaints at
// most, since the header and the bottom navigation stay). The conversation list is an empty one, so
// no request is made.

#include "features/im/application/im_conversations_notifier.h"
#include "features/workspace/home/home_page.h"

#include "core/state/provider_container.h"

#include "frame_measurement.h"
#include "percentile.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <vector>

namespace home_dashboard_benchmark {

using velmora::benchmarks::percentile;
using velmora::benchmarks::render;
using velmora::benchmarks::settle;
using velmora::benchmarks::threadCpuMs;

using namespace velmora;

// build() awaits nothing, so its empty list is ready by the time it returns and no turn of the
// event loop is spent on it.
class NoConversations : public im::ImConversationsNotifier
{
public:
    QCoro::Task<QList<im::ImConversation>> build() override { co_return QList<im::ImConversation>{}; }
};

std::unique_ptr<state::ProviderContainer> makeHomeContainer()
{
    auto container = std::make_unique<state::ProviderContainer>();
    // Overridden before the container is handed out, so that whatever reads the provider first
    // gets NoConversations and not the real notifier.
    container->overrideWith(im::imConversationsProvider, state::AsyncNotifierProvider<im::ImConversationsNotifier>(
                                                              [] { return std::make_unique<NoConversations>(); }));
    return container;
}

void BM_HomeDashboard_FirstFrame(benchmark::State &state)
{
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    for (auto _ : state) {
        state.PauseTiming();
        auto container = makeHomeContainer();
        state.ResumeTiming();
        // Two clocks cover the same span, from constructing the page to its finished image:
        // elapsed time here and this thread's CPU time below. Making the container stays out of
        // both.
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        auto page = std::make_unique<workspace::HomePage>(*container, workspace::MainPlaceOpener());
        page->resize(414, 736);
        page->show();
        // No event loop is running, so layout work posted while the page was made and shown has to
        // be delivered by hand before painting.
        QCoreApplication::sendPostedEvents();
        render(*page, image);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
        state.PauseTiming();
        // The page was built on *container, so it must go first.
        page.reset();
        container.reset();
        // Without a running event loop a plain sendPostedEvents() leaves deleteLater() objects
        // alone; asking for DeferredDelete by type frees them, so that they don't pile up over the
        // iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["max_ms"] = percentile(frames, 1.0);
    state.counters["cpu_p50_ms"] = percentile(cpuFrames, 0.5);
}
BENCHMARK(BM_HomeDashboard_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_HomeDashboard_ScrollStep(benchmark::State &state)
{
    auto container = makeHomeContainer();
    workspace::HomePage page(*container, workspace::MainPlaceOpener());
    page.resize(414, 736);
    page.show();
    // Lets the layouts finish before the loop, so that the scroll bar has its range and the first
    // step doesn't pay for opening the page.
    settle();
    QScrollBar *bar = page.scrollArea()->verticalScrollBar();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        // Steps of 37 px, back to the top when the next would pass the end: with a maximum of 120,
        // the values run 37, 74, 111, 0. A range under 37 would keep it at 0, which
        // scroll_range_px reveals. The jump back is timed like any other step.
        bar->setValue(bar->value() + 37 > bar->maximum() ? 0 : bar->value() + 37);
        QCoreApplication::sendPostedEvents();
        render(*page.scrollArea(), image);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
    }
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["cpu_p99_ms"] = percentile(cpuFrames, 0.99);
    state.counters["scroll_range_px"] = bar->maximum();
}
BENCHMARK(BM_HomeDashboard_ScrollStep)->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace home_dashboard_benchmark
