#!/usr/bin/env python3
"""Writes assets/wav/notice.wav: the IM alert, a soft two-note chime of 0.4 s (22,050 Hz, 16-bit mono).

Run it again only to change the sound; the file it writes is committed."""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
SECONDS = 0.4
# Two bell-like notes, the second entering after 90 ms; each is a fundamental with a quieter partial.
NOTES = [(0.0, 1046.5, 0.55), (0.09, 1568.0, 0.45)]


def sample(t):
    value = 0.0
    for start, frequency, level in NOTES:
        if t < start:
            continue
        local = t - start
        attack = min(1.0, local / 0.004)
        envelope = attack * math.exp(-local * 9.0)
        value += level * envelope * (math.sin(2 * math.pi * frequency * local)
                                     + 0.25 * math.sin(2 * math.pi * frequency * 2.76 * local))
    return value


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets/wav/notice.wav"
    count = int(RATE * SECONDS)
    fade = int(RATE * 0.02)
    frames = bytearray()
    for i in range(count):
        value = sample(i / RATE) * 0.5
        if i > count - fade:
            value *= (count - i) / fade
        frames += struct.pack("<h", max(-32767, min(32767, int(value * 32767))))
    target.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(target), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
