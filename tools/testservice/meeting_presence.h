#pragma once

#include <QHash>
#include <QObject>
#include <QPair>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora::testservice {

// Which room members are still connected to their room: by a "/meeting/ws" socket or by an SFU session of
// the room's call. A member whose last connection ends and who opens none within the grace is reported
// gone (a process killed, a machine off the network); a member who never connected is never judged.
// A connection that ended only once she had been away from it long enough (an SFU session lost after its
// socket stayed gone, 8 s at the least) is not waited for again: her grace counts from the end of her other
// connections, so that a killed member is gone when her SFU session is, unless her room socket closed less
// than the grace before. While held (an outage of the service) nobody is judged; once released, every absent
// member's grace starts afresh.
class MeetingPresence : public QObject
{
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{3000};

    // Called once a member's grace has passed without a connection.
    std::function<void(qint64 roomId, qint64 userId)> onGone;

    void opened(qint64 roomId, qint64 userId);
    // `awayJudged`: the connection ended after the wait for her on it ran out.
    void closed(qint64 roomId, qint64 userId, bool awayJudged = false);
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
        // When a connection of hers last ended without a judgement of its own (none: never).
        std::optional<std::chrono::steady_clock::time_point> lastClosed;
    };

    void startAbsence(const Key &key, Entry &entry, std::chrono::milliseconds wait);

    QHash<Key, Entry> m_entries;
    std::chrono::milliseconds m_grace = kDefaultGrace;
    bool m_held = false;
    quint64 m_lastAbsence = 0; // never reset: a judgement from before a reset finds no absence of its own
};

} // namespace velmora::testservice
