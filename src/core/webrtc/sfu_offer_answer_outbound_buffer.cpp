#include "core/webrtc/sfu_offer_answer_outbound_buffer.h"

#include <QJsonValue>

#include <algorithm>
#include <utility>

namespace velmora::webrtc {

void SfuOfferAnswerOutboundBuffer::enqueueOfferOrAnswer(const QJsonObject &message)
{
    // Only a text "type" can name an offer or an answer.
    const QString kind = message.value(QLatin1String("type")).toString().toLower();
    if (kind != u"offer" && kind != u"answer")
        return;
    while (m_queue.size() >= kCapacity)
        m_queue.removeFirst();
    // QJsonObject is copied on write, so later changes to the caller's object do not reach the queue.
    m_queue.append(message);
}

void SfuOfferAnswerOutboundBuffer::prependOfferOrAnswers(const QList<QJsonObject> &messages)
{
    m_queue = messages + m_queue;
    while (m_queue.size() > kCapacity)
        m_queue.removeLast();
}

QList<QJsonObject> SfuOfferAnswerOutboundBuffer::takeAllForSend()
{
    return std::exchange(m_queue, {});
}

bool SfuOfferAnswerOutboundBuffer::holdsOffer() const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [](const QJsonObject &message) {
        return message.value(QLatin1String("type")).toString().toLower() == u"offer";
    });
}

void SfuOfferAnswerOutboundBuffer::clear()
{
    m_queue.clear();
}

} // namespace velmora::webrtc
