// The provider container: reading a cached value, and one notification reaching many listeners.

#include "core/state/providers.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace velmora::state;

namespace {

// One benchmark reads a derived provider whose source never changes, and the other sets the source
// while many listeners are subscribed to it.
const auto counterProvider = StateProvider<int>([](Ref) { return 0; });
const auto doubledProvider = Provider<int>([](Ref ref) { return ref.watch(counterProvider) * 2; });

void BM_ReadCachedValue(benchmark::State &state)
{
    ProviderContainer container;
    // This first read computes the value, so the timed loop does not include that.
    container.read(doubledProvider);
    for (auto _ : state)
        benchmark::DoNotOptimize(container.read(doubledProvider));
}
BENCHMARK(BM_ReadCachedValue);

void BM_NotifyListeners(benchmark::State &state)
{
    ProviderContainer container;
    std::vector<Subscription> subscriptions;
    subscriptions.reserve(std::size_t(state.range(0)));
    long long received = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        subscriptions.push_back(container.listen(counterProvider, [&received](int value) { received += value; }));
    int value = 0;
    // The value rises on each pass, so no update repeats the value before it.
    for (auto _ : state)
        container.set(counterProvider, ++value);
    benchmark::DoNotOptimize(received);
    // An item is one listener's notification, 10,000 per iteration here, which makes the reported
    // rate comparable across listener counts.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotifyListeners)->Arg(10'000);

} // namespace
