#include "sfu_absence_watch.h"

#include <QStringList>

namespace velmora::testservice {

SfuAbsenceWatch::SfuAbsenceWatch(QObject *parent)
    : QObject(parent)
{
    m_ticks.setInterval(kTick);
    connect(&m_ticks, &QTimer::timeout, this, &SfuAbsenceWatch::tick);
}

void SfuAbsenceWatch::away(const QString &token, std::chrono::milliseconds grace)
{
    // The ticks are shared: the first may come at once, and only starts the count. So each wait lasts at least
    // as long as it says, and at most a tick longer.
    m_absences[token] = {.grace = grace, .away = -kTick, .silent = -kTick,
                         .packets = packetsOf ? packetsOf(token).value_or(0) : 0};
    if (!m_ticks.isActive())
        m_ticks.start();
}

void SfuAbsenceWatch::back(const QString &token)
{
    m_absences.erase(token);
    if (m_absences.empty())
        m_ticks.stop();
}

void SfuAbsenceWatch::clear()
{
    m_absences.clear();
    m_ticks.stop();
}

void SfuAbsenceWatch::tick()
{
    // One tick counts as kTick however late it comes: the time the service stood still is nobody's absence.
    QStringList gone;
    for (auto it = m_absences.begin(); it != m_absences.end();) {
        const std::optional<quint64> packets = packetsOf ? packetsOf(it->first) : std::nullopt;
        if (!packets) {
            it = m_absences.erase(it);
            continue;
        }
        Absence &absence = it->second;
        absence.away += kTick;
        absence.silent = *packets == absence.packets ? absence.silent + kTick : std::chrono::milliseconds{};
        absence.packets = *packets;
        if (absence.away >= absence.grace || absence.silent >= kSilenceLimit) {
            gone.append(it->first);
            it = m_absences.erase(it);
            continue;
        }
        ++it;
    }
    if (m_absences.empty())
        m_ticks.stop();
    // Ending a session may bring other sockets and sessions back or to an end: each is handled on its own.
    for (const QString &token : std::as_const(gone)) {
        if (lost)
            lost(token);
    }
}

} // namespace velmora::testservice
