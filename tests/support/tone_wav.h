#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>

namespace velmora::testing {

// A mono 16-bit WAV of `milliseconds` of a quiet tone, for playback tests (there is no sound file to ship).
inline QByteArray toneWav(int milliseconds)
{
    constexpr int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 sample = qToLittleEndian(qint16(2000 * std::sin(i * 0.3)));
        pcm.append(reinterpret_cast<const char *>(&sample), 2);
    }
    QByteArray wav;
    auto u32 = [&](quint32 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 2); };
    wav.append("RIFF");
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(pcm.size());
    return wav + pcm;
}

} // namespace velmora::testing
