#pragma once

#include "sfu_peer.h"

#include <QList>
#include <QString>

typedef struct _GstElement GstElement;

namespace velmora::testservice {

// A member of an SFU room that lives in the service: it publishes a ball moving over a colour of its own
// (VP8, 320x240, 15 frames per second) and a tone or silence (Opus), packets that go to its tracks'
// subscribers as a client's would. It receives nothing, so it costs one encode of each kind and no
// peer connection. Its colour and the pitch of its tone follow `index`.
class SfuBot
{
public:
    // Starts publishing at once; throws SfuMediaError when an element is missing.
    SfuBot(const QString &name, int index, bool speaking);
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
    void addTrack(const char *payloaderName, const QString &kind, quint32 ssrc, const char *capsText);

    GstElement *m_pipeline = nullptr;
    GstElement *m_tone = nullptr;
    QList<SfuReceivedTrack> m_tracks;
    quint32 m_colour = 0;
    bool m_speaking = false;
};

} // namespace velmora::testservice
