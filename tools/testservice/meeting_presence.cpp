#include "meeting_presence.h"

#include <QTimer>

#include <algorithm>

namespace velmora::testservice {

void MeetingPresence::opened(qint64 roomId, qint64 userId)
{
    Entry &entry = m_entries[{roomId, userId}];
    ++entry.connections;
    entry.absence = 0; // a judgement under way is dropped
}

void MeetingPresence::closed(qint64 roomId, qint64 userId, bool awayJudged)
{
    const auto it = m_entries.find({roomId, userId});
    // A connection from before a reset is not counted.
    if (it == m_entries.end() || it->connections == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    std::chrono::milliseconds wait = m_grace;
    if (awayJudged) {
        // What is left of the grace since her other connections ended: she has been away from this one longer.
        const auto since = it->lastClosed ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *it->lastClosed)
                                          : m_grace;
        wait = std::max(std::chrono::milliseconds{}, m_grace - since);
    } else {
        it->lastClosed = now;
    }
    if (--it->connections == 0)
        startAbsence(it.key(), *it, wait);
}

void MeetingPresence::rejoined(qint64 roomId, qint64 userId)
{
    const auto it = m_entries.find({roomId, userId});
    if (it == m_entries.end())
        return;
    if (it->connections == 0)
        m_entries.erase(it); // judged again only once she connects and goes again
}

void MeetingPresence::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    if (held)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->connections == 0)
            startAbsence(it.key(), *it, m_grace);
    }
}

void MeetingPresence::reset()
{
    m_entries.clear();
    m_grace = kDefaultGrace;
    m_held = false;
}

void MeetingPresence::startAbsence(const Key &key, Entry &entry, std::chrono::milliseconds wait)
{
    const quint64 absence = entry.absence = ++m_lastAbsence;
    QTimer::singleShot(wait, this, [this, key, absence] {
        const auto it = m_entries.find(key);
        if (m_held || it == m_entries.end() || it->connections != 0 || it->absence != absence)
            return;
        m_entries.erase(it);
        if (onGone)
            onGone(key.first, key.second);
    });
}

} // namespace velmora::testservice
