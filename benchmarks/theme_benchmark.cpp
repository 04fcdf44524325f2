// The light colour scheme made from the brand seed, which the first screen waits for unless it was
// prepared on a worker thread.

#include "design_system/theme/color_scheme.h"
#include "design_system/tokens/design_tokens.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LightSchemeFromBrandSeed(benchmark::State &state)
{
    const QColor seed = QColor::fromRgba(velmora::design::tokens::kBrandBlue);
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::design::ColorScheme::fromSeed(seed, velmora::design::Brightness::light));
}
BENCHMARK(BM_LightSchemeFromBrandSeed)->Unit(benchmark::kMillisecond);

} // namespace
