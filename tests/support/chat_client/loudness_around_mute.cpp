#include "loudness_around_mute.h"

#include <QTest>

#include <chrono>
#include <stdexcept>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The listener's "peak" and "frames" lines for that stretch.
std::pair<double, int> playedPeak(ChatClientProcess &listener, std::int64_t fromNs, std::int64_t toNs)
{
    double peak = -1;
    int frames = -1;
    for (const QString &line : listener.run(QStringLiteral("played-peak %1 %2").arg(fromNs).arg(toNs))) {
        if (line.startsWith(u"peak "))
            peak = line.section(u' ', 1).toDouble();
        else if (line.startsWith(u"frames "))
            frames = line.section(u' ', 1).toInt();
    }
    if (peak < 0 || frames < 0)
        throw std::runtime_error("played-peak printed no peak");
    return {peak, frames};
}

} // namespace

LoudnessAroundMute loudnessAroundMute(ChatClientProcess &listener, const std::function<void()> &mute)
{
    constexpr std::int64_t kBeforeNs = std::chrono::nanoseconds(1s).count();
    constexpr std::int64_t kAfterNs = std::chrono::nanoseconds(500ms).count();
    const std::int64_t began = nowNs();
    mute();
    const std::int64_t settled = nowNs() + kAfterNs;
    // The speaker's frames are stamped when played: wait a little past the stretch's end.
    QTest::qWait(int((settled - nowNs()) / 1'000'000) + 100);
    LoudnessAroundMute loudness;
    std::tie(loudness.before, loudness.framesBefore) = playedPeak(listener, began - kBeforeNs, began);
    std::tie(loudness.after, loudness.framesAfter) = playedPeak(listener, began, settled);
    return loudness;
}

} // namespace velmora::testing
