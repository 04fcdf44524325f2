#pragma once

// The read marks of one open conversation. Other members' messages are marked read only while the
// chat is being read (its screen on top, its window active and not minimised): what arrived before the
// chat opened and what arrives while it is not being read is marked once it is. Marks are coalesced:
// events meanwhile make one more mark after the one under way. One's own messages are never unread.

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

namespace velmora::async {
class CoalescedRunner;
}

namespace velmora::im {

class ImChatContext;

class ImChatReadMarks : public QObject
{
    Q_OBJECT
public:
    // The pause between read marks while events keep asking for them.
    static constexpr std::chrono::milliseconds kReadMarkSpacing{300};

    // Works for `chat`, which outlives it.
    explicit ImChatReadMarks(const ImChatContext &chat, QObject *parent = nullptr);
    ~ImChatReadMarks() override;

    // The chat opened: what arrived before is marked once it is being read.
    void open();

    // Being read marks what arrived meanwhile; nothing is marked while not.
    void setReading(bool reading);
    bool isReading() const { return m_reading; }

    // Another member's message arrived: marked now while the chat is being read, else later.
    void messageArrived();

    // How many read marks this chat has started, and whether one is under way or asked for (tests and
    // benchmarks).
    int started() const;
    bool isMarking() const;

private:
    QCoro::Task<> markNow();

    const ImChatContext &m_chat;
    async::CoalescedRunner *m_marks;
    bool m_reading = false;
    bool m_unreadWhileAway = false;
};

} // namespace velmora::im
