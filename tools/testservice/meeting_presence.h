#pragma once

#include <QHash>
#include <QObject>
#include <QPair>

#include <chrono>
#include <functional>

namespace velmora::testservice {

// Which room members are still connected to their room: by a "/meeting/ws" socket or by an SFU session of
// the room's call. A member whose last connection ends and who opens none within the grace is reported
// gone (a process killed, a machine off the network); a member who never connected is never judged.
// While held (an outage of the service) nobody is judged; once released, every absent member's grace
// starts afresh.
class MeetingPresence : public QObject
{
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{3000};

    // Called once a member's grace has passed without a connection.
    std::function<void(qint64 roomId, qint64 userId)> onGone;

    void opened(qint64 roomId, qint64 userId);
    void closed(qint64 roomId, qint64 userId);
    // The member joined (again): an absence under way from before is not held against her.
    void rejoined(qint64 roomId, qint64 userId);

    void setGrace(std::chrono::milliseconds grace) { m_grace = grace; }
    std::chrono::milliseconds grace() const { return m_grace; }
    void setHeld(bool held);
    // Nobody connected, nothing pending, the grace back to its default.
    void reset();

private:
    using Key = QPair<qint64, qint64>; // room id, user id
    struct Entry
    {
        int connections = 0;
        quint64 absence = 0; // the absence under way (0: none); a judgement of another one is dropped
    };

    void startAbsence(const Key &key, Entry &entry);

    QHash<Key, Entry> m_entries;
    std::chrono::milliseconds m_grace = kDefaultGrace;
    bool m_held = false;
    quint64 m_lastAbsence = 0; // never reset: a judgement from before a reset finds no absence of its own
};

} // namespace velmora::testservice
