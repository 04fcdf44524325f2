#pragma once

#include "sfu_peer.h"

#include <QList>
#include <QString>

#include <memory>

namespace velmora::testservice {

// A member of an SFU room that lives in the service: it publishes a ball moving over a colour (VP8, 320x240, 15
// frames per second) and a tone or silence (Opus), packets that go to its tracks' subscribers as a client's would.
// The encoded streams are shared by every bot that sends the same (sfu_bot_streams.h): a bot gives their packets its
// own SSRCs, sequence numbers and timestamps (a turn from silence to the tone goes on where the silence stopped), so
// that hundreds of bots cost a handful of encodes; it receives nothing and has no peer connection. Its colour and the
// pitch of its tone follow `index` (eight of each).
class SfuBot
{
public:
    // Starts publishing at once; throws SfuMediaError when an element is missing.
    SfuBot(int index, bool speaking);
    ~SfuBot();
    SfuBot(const SfuBot &) = delete;
    SfuBot &operator=(const SfuBot &) = delete;

    // Its video and audio track; the caps are the bot's.
    const QList<SfuReceivedTrack> &tracks() const { return m_tracks; }
    // "#rrggbb" of its background.
    QString colour() const;
    bool speaking() const { return m_speaking; }
    // The tone on, or silence.
    void setSpeaking(bool speaking);
    // Stops the media: no packet goes out after this returns.
    void stop();

private:
    class SentTrack;

    int m_index = 0;
    bool m_speaking = false;
    bool m_stopped = false;
    std::unique_ptr<SentTrack> m_video;
    std::unique_ptr<SentTrack> m_audio;
    QList<SfuReceivedTrack> m_tracks;
};

} // namespace velmora::testservice
