/*
 * Bounded queues for signalling items that cannot be used yet, plus two helpers that read inbound
 * frames and offers. Each queue has its own overflow rule: candidates and local frames lose their
 * oldest entry, while offers lose their newest. Taking or releasing a whole queue leaves it empty
 * for the next round.
 */
#include "core/webrtc/sfu_pending_queues.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::webrtc {

void SfuRemoteCandidateQueue::enqueue(IceCandidate candidate)
{
    while (m_queue.size() >= kCapacity)
        m_queue.pop_front();
    m_queue.push_back(std::move(candidate));
}

std::vector<IceCandidate> SfuRemoteCandidateQueue::takeAll()
{
    std::vector<IceCandidate> all(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    return all;
}

void SfuLocalFrameQueue::hold(bool newGeneration)
{
    m_holding = true;
    if (newGeneration) {
        // Only candidates are dropped on a new generation; other waiting frames keep their place
        // and still go out on release.
        m_queue.removeIf([](const QJsonObject &frame) {
            return frame.value(QLatin1StringView("type")).toString() == u"candidate";
        });
    }
}

void SfuLocalFrameQueue::enqueue(const QJsonObject &frame)
{
    while (m_queue.size() >= kCapacity)
        m_queue.removeFirst();
    m_queue.append(frame);
}

QList<QJsonObject> SfuLocalFrameQueue::release()
{
    m_holding = false;
    return std::exchange(m_queue, {});
}

void SfuLocalFrameQueue::clear()
{
    m_holding = false;
    m_queue.clear();
}

bool SfuPendingOfferQueue::append(const QString &sdp)
{
    m_queue.append(sdp);
    // Read before cap() trims: with 16 offers waiting the new one makes 17, so the result is false
    // and cap() removes that same offer from the back.
    const bool kept = m_queue.size() <= kCapacity;
    cap();
    return kept;
}

void SfuPendingOfferQueue::prepend(const QString &sdp)
{
    m_queue.prepend(sdp);
    cap();
}

std::optional<QString> SfuPendingOfferQueue::takeFirst()
{
    if (m_queue.isEmpty())
        return std::nullopt;
    return m_queue.takeFirst();
}

void SfuPendingOfferQueue::cap()
{
    while (m_queue.size() > kCapacity)
        m_queue.removeLast();
}

std::optional<IceCandidate> sfuCandidateFromFrame(const QJsonObject &frame)
{
    const QJsonValue candidate = frame.value(QLatin1StringView("candidate"));
    if (!candidate.isString() || candidate.toString().isEmpty())
        return std::nullopt;
    IceCandidate result;
    result.candidate = candidate.toString();
    if (const QJsonValue mid = frame.value(QLatin1StringView("sdpMid")); mid.isString())
        result.sdpMid = mid.toString();
    const QJsonValue index = frame.value(QLatin1StringView("sdpMLineIndex"));
    double line = index.isDouble() ? std::trunc(index.toDouble()) : 0.0;
    // The range check comes before the cast, since converting an out-of-range double to int is
    // undefined. So 2.9 gives 2, while -1 and 1025 both give 0.
    if (!std::isfinite(line) || line < 0 || line > 1024)
        line = 0;
    result.sdpMLineIndex = int(line);
    return result;
}

qint64 sfuOfferFingerprint(const QString &sdp)
{
    constexpr qint64 kMask = 0x1fffffff;
    qint64 h = sdp.size();
    const qsizetype count = std::min<qsizetype>(sdp.size(), 480);
    // Masking at each step keeps the product far from overflow. For "AB", h starts at 2, then
    // becomes 2 * 31 + 65 = 127 and 127 * 31 + 66 = 4003.
    for (qsizetype i = 0; i < count; ++i)
        h = (h * 31 + sdp.at(i).unicode()) & kMask;
    return h;
}

} // namespace velmora::webrtc
