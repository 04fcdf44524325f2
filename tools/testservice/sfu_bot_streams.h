#pragma once

#include <QList>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace velmora::testservice {

// One encoded stream that the SFU's bots send, whatever their number: a ball moving over a colour (VP8, 320x240, 15
// frames per second, a key frame at least every 3 s and whenever one is asked for up its payloader's pad), a tone
// of a pitch or silence (Opus, 20 ms packets), each one encode in a pipeline of its own. A bot listens to the streams
// it sends and gives each packet an SSRC, sequence numbers and timestamps of its own (sfu_bot.h), so a room of
// hundreds of bots costs the service a handful of encodes. A stream lives while something holds it: sfuBotVideoStream
// and sfuBotAudioStream give the one that exists, else start a new one.
class SfuBotStream
{
public:
    // Runs on the stream's streaming thread for every packet, while it is added.
    using Listener = std::function<void(GstBuffer *packet)>;

    explicit SfuBotStream(const QString &name, const QString &description);
    ~SfuBotStream();
    SfuBotStream(const SfuBotStream &) = delete;
    SfuBotStream &operator=(const SfuBotStream &) = delete;

    // The payloader's source pad: a request for a key frame sent up it reaches the encoder.
    GstPad *payloaderPad() const { return m_pad; }
    // `key` names the listener for remove(); once remove() returns, the listener runs no more.
    void add(const void *key, Listener listener);
    void remove(const void *key);

private:
    void deliver(GstBuffer *packet);

    GstElement *m_pipeline = nullptr;
    GstPad *m_pad = nullptr;
    QMutex m_mutex;
    QList<std::pair<const void *, Listener>> m_listeners;
};

// The picture of colour `colourIndex` (0 to 7), and the tone of pitch `pitchIndex` (0 to 7) or, without one, silence.
// Qt thread only.
std::shared_ptr<SfuBotStream> sfuBotVideoStream(int colourIndex);
std::shared_ptr<SfuBotStream> sfuBotAudioStream(std::optional<int> pitchIndex);
// The colour of the picture `colourIndex` as 0xRRGGBB.
quint32 sfuBotColour(int colourIndex);

} // namespace velmora::testservice
