#pragma once

#include <QJsonObject>
#include <QList>

namespace velmora::webrtc {

// Offers and answers that could not be sent on the SFU signalling socket, oldest first, kept until the socket
// opens again. Bounded so that a long outage cannot grow memory: the oldest messages give way to newer ones.
class SfuOfferAnswerOutboundBuffer
{
public:
    static constexpr qsizetype kCapacity = 24;

    // Queues a copy of `message` when its "type" is "offer" or "answer" (in any letter case); anything else
    // is ignored. When the queue is full the oldest message is dropped first.
    void enqueueOfferOrAnswer(const QJsonObject &message);

    // Puts copies of `messages` back at the front, in their order, ahead of everything queued (the unsent
    // rest of a flush). Then the newest queued messages are dropped until the capacity is kept.
    void prependOfferOrAnswers(const QList<QJsonObject> &messages);

    // Every queued message, oldest first; the queue is empty afterwards.
    QList<QJsonObject> takeAllForSend();

    void clear();

    qsizetype size() const { return m_queue.size(); }
    // Whether an offer is queued.
    bool holdsOffer() const;

private:
    QList<QJsonObject> m_queue;
};

} // namespace velmora::webrtc
