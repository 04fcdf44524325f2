#!/usr/bin/env python3
"""Writes assets/wav/call.wav: the incoming-call ring, 6 s (16,000 Hz, 16-bit mono).

Twice: a second of a soft warbling two-note ring, then two seconds of silence. The ringer plays it four
times, so an unanswered call rings for about 24 s. Run it again only to change the sound; the file it
writes is committed."""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 16000
SECONDS = 6.0
PERIOD = 3.0       # one ring and its silence
RING = 1.0         # the sounding part of a period
WARBLE = 0.05      # the two notes alternate this often
NOTES = (880.0, 1108.7)


def sample(t):
    local = t % PERIOD
    if local >= RING:
        return 0.0
    frequency = NOTES[int(local / WARBLE) % 2]
    attack = min(1.0, local / 0.02)
    release = min(1.0, (RING - local) / 0.05)
    value = math.sin(2 * math.pi * frequency * t) + 0.2 * math.sin(2 * math.pi * frequency * 2 * t)
    return 0.35 * attack * release * value


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets/wav/call.wav"
    frames = bytearray()
    for i in range(int(RATE * SECONDS)):
        frames += struct.pack("<h", max(-32767, min(32767, int(sample(i / RATE) * 32767))))
    target.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(target), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
