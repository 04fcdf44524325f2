#pragma once

#include <QList>
#include <QMutex>

#include <atomic>
#include <chrono>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace velmora::testservice {

// The subscribers of one published track: the publisher's streaming thread hands every packet to each
// subscriber's appsrc, and a subscriber's request for a key frame goes back up the publisher's pad. Of an audio
// track whose packets carry their level (RFC 6464), it notes when the last one of speech passed.
class SfuTrackFanout
{
public:
    // `pad` is the publisher's: not held (its probe holds this), forgotten by detach() before it goes.
    explicit SfuTrackFanout(GstPad *pad);
    ~SfuTrackFanout();
    SfuTrackFanout(const SfuTrackFanout &) = delete;
    SfuTrackFanout &operator=(const SfuTrackFanout &) = delete;

    void detach();
    // The publisher's packets now come from `pad` (webrtcbin gave the same stream a new pad).
    void attach(GstPad *pad);
    // Asks the publisher for a key frame (a picture loss report from its receiver), for a new subscriber.
    void requestKeyFrame();
    void add(GstElement *source);
    // Any thread: whether a subscriber takes the packets now.
    bool hasSubscribers();
    void remove(GstElement *source);
    // Any thread: a copy of `buffer` to every subscriber, unstamped (each stamps it with its own time).
    void push(GstBuffer *buffer);
    // From now on the packets' audio level is read from their one-byte header extension `id` (0: not read).
    void readAudioLevels(int id);
    // A packet with the level of speech (louder than -50 dBov) passed within `span`.
    bool spokeWithin(std::chrono::milliseconds span) const;

private:
    GstPad *m_pad;
    QMutex m_mutex;
    QList<GstElement *> m_sources;
    std::atomic<int> m_audioLevelId{0};
    std::atomic<qint64> m_spokeAtMs{-1}; // steady clock
};

} // namespace velmora::testservice
