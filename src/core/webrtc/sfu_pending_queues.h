#pragma once

// What an engine holds back while its peer connection cannot take it yet (remote candidates before the first remote
// description, the SFU's offers while its own offer awaits an answer), and its own candidates while the offer that
// carries their generation has not gone out on the socket.

#include "core/webrtc/rtc_types.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace velmora::webrtc {

// Remote candidates received before any remote description: at most 384, the oldest dropped first.
class SfuRemoteCandidateQueue
{
public:
    static constexpr std::size_t kCapacity = 384;

    void enqueue(IceCandidate candidate);
    // Every queued candidate in arrival order; the queue becomes empty.
    std::vector<IceCandidate> takeAll();
    std::size_t size() const { return m_queue.size(); }
    void clear() { m_queue.clear(); }

private:
    std::deque<IceCandidate> m_queue;
};

// SDP texts of the SFU's offers received while a local offer awaits its answer: at most 16, oldest
// first. An offer that would make it 17 is dropped, so the oldest 16 are kept.
class SfuPendingOfferQueue
{
public:
    static constexpr qsizetype kCapacity = 16;

    // Appends the offer; false when the queue was full and it was dropped.
    bool append(const QString &sdp);
    // Puts an offer that could not be applied back in front, dropping the newest while over the limit.
    void prepend(const QString &sdp);
    std::optional<QString> takeFirst();
    qsizetype size() const { return m_queue.size(); }
    bool isEmpty() const { return m_queue.isEmpty(); }
    void clear() { m_queue.clear(); }

private:
    void cap();
    QList<QString> m_queue;
};

// The client's own frames that wait for the socket's offer, the first frame on every socket: its candidates (an SFU
// that drops candidates arriving before an offer would lose them, the host candidates first), which also wait while an
// offer is being made, and the other frames it says of itself (a meeting's "shown_video"). At most 384, the oldest
// dropped first.
class SfuLocalFrameQueue
{
public:
    static constexpr qsizetype kCapacity = 384;

    // An offer is being made: candidates wait until an offer goes out. `newGeneration` (an ICE restart): the
    // candidates waiting belong to the old generation and are forgotten.
    void hold(bool newGeneration);
    // Whether a candidate must wait now.
    bool holding() const { return m_holding; }
    void enqueue(const QJsonObject &frame);
    // An offer went out: the hold ends; what waited goes out after it, in arrival order.
    QList<QJsonObject> release();
    void clear();

private:
    QList<QJsonObject> m_queue;
    bool m_holding = false;
};

// A remote candidate from an inbound "candidate" frame: none when "candidate" is missing, empty or not a
// text; "sdpMid" when it is a text; "sdpMLineIndex" truncated, 0 when absent or not a number.
std::optional<IceCandidate> sfuCandidateFromFrame(const QJsonObject &frame);

// A 29-bit fingerprint of an offer's SDP: its length in UTF-16 code units, then h = (h * 31 + u) over
// its first 480 code units, kept to the low 29 bits. Two offers that repeat one another share it.
qint64 sfuOfferFingerprint(const QString &sdp);

} // namespace velmora::webrtc
