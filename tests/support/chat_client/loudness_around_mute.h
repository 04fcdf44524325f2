#pragma once

// How loud a listening client process's speaker was around another member's mute (the client's
// "played-peak"): the loudest 10 ms frame in the second before the mute began, and in the stretch from its
// beginning to half a second after it was done, which holds the 200 ms after the mute whatever the way
// through the SFU and the listener's jitter buffer adds.

#include "chat_client_process.h"

#include <functional>

namespace velmora::testing {

struct LoudnessAroundMute
{
    double before = 0; // root mean square of the loudest frame, int16 scale
    int framesBefore = 0;
    double after = 0;
    int framesAfter = 0;
};

// Runs `mute` (it returns once the mute is done), waits until the stretch after it has been played, and
// reads the listener's speaker.
LoudnessAroundMute loudnessAroundMute(ChatClientProcess &listener, const std::function<void()> &mute);

// Prints the figures and fails the running test unless the speaker played all along, played the sound before
// the mute, and played nothing louder after it (within a quarter: the frames just after the mute's beginning
// still carry the sound, whose processed level drifts a little).
void expectNoClickAfterMute(const LoudnessAroundMute &loudness);

} // namespace velmora::testing
