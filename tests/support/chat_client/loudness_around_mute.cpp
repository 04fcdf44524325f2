/*
 * Measures how loud the listener's speaker was before and after a mute, and checks that the mute
 * let no louder burst through. The caller's mute runs between two clock readings, and the listener
 * is then asked for the peak of each stretch. Its frames can be matched to these times because
 * both sides use the monotonic clock of one machine.
 */
#include "loudness_around_mute.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
    // Minus one marks a line that has not come; zero is a valid answer, as for silence.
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
    // The second stretch starts before the mute, so a mute taking 200 ms gives 700 ms to examine.
    const std::int64_t settled = nowNs() + kAfterNs;
    // The speaker's frames are stamped when played: wait a little past the stretch's end.
    QTest::qWait(int((settled - nowNs()) / 1'000'000) + 100);
    LoudnessAroundMute loudness;
    std::tie(loudness.before, loudness.framesBefore) = playedPeak(listener, began - kBeforeNs, began);
    std::tie(loudness.after, loudness.framesAfter) = playedPeak(listener, began, settled);
    return loudness;
}

void expectNoClickAfterMute(const LoudnessAroundMute &loudness)
{
    std::printf(
        "The listener's speaker around the mute: loudest frame %.1f before (%d frames), %.1f after (%d frames)\n",
        loudness.before, loudness.framesBefore, loudness.after, loudness.framesAfter);
    // At 10 ms a frame, one second holds about 100 frames and half a second about 50; the limits
    // leave room for gaps.
    EXPECT_GE(loudness.framesBefore, 80);
    EXPECT_GE(loudness.framesAfter, 40);
    EXPECT_GT(loudness.before, 0.0) << "the listener heard nothing before the mute";
    // A peak of 100.0 before allows up to 125.0 after.
    EXPECT_LE(loudness.after, 1.25 * loudness.before)
        << "a frame louder than the sound before reached the listener after the mute";
}

} // namespace velmora::testing
