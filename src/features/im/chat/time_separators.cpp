/*
 * Decides where a chat list shows a time line and how that line reads. Epoch seconds are turned
 * into local dates in one time zone, so the place of a separator and its label agree on where a
 * day ends. The list builder passes its rows through an inserter, which remembers the last
 * positive time and its date. The free functions answer the same questions for single times
 * through the same helpers.
 */
#include "features/im/chat/time_separators.h"

#include "core/async/time_source.h"

#include <QDateTime>

namespace velmora::im {

namespace {

constexpr qint64 kSeparatorGapSeconds = 300;

QDateTime localTime(qint64 t, const QTimeZone &zone)
{
    return QDateTime::fromSecsSinceEpoch(t, zone);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool needsSeparator(std::optional<qint64> last, const QDate &lastDate, qint64 t, const QDate &date)
{
    // With last at 1000, a row at 1299 on the same date gets no separator and one at 1300 does. A
    // t earlier than last gives a negative gap, so only a change of date separates it.
    return !last || *last <= 0 || t - *last >= kSeparatorGapSeconds || date != lastDate;
}

QString label(const QDateTime &at, const QDate &today)
{
    const QDate date = at.date();
    const QString hhmm = twoDigits(at.time().hour()) + QLatin1Char(':') + twoDigits(at.time().minute());
    // Calendar days, so that a day of 23 or 25 hours (a daylight-saving change) still counts as one.
    const qint64 days = date.daysTo(today);
    if (days == 0)
        return hhmm;
    if (days == 1)
        return QStringLiteral("昨天 ") + hhmm;
    // A date after today has a negative day count and also ends up here, not among the relative
    // labels.
    const QString monthDay = QStringLiteral("%1月%2日 ").arg(date.month()).arg(date.day()) + hhmm;
    if (date.year() == today.year())
        return monthDay;
    return QStringLiteral("%1年").arg(date.year()) + monthDay;
}

} // namespace

ImChatClock ImChatClock::current()
{
    return {async::timeSource().wallMs() / 1000, QTimeZone::systemTimeZone()};
}

bool imChatNeedsTimeSeparator(std::optional<qint64> last, qint64 t, const QTimeZone &zone)
{
    // This has to come first, because the call below reads *last to work out its date before
    // needsSeparator can check it.
    if (!last || *last <= 0)
        return true;
    return needsSeparator(last, localTime(*last, zone).date(), t, localTime(t, zone).date());
}

QString imChatTimeSeparatorLabel(qint64 t, const ImChatClock &clock)
{
    return label(localTime(t, clock.zone), localTime(clock.nowSeconds, clock.zone).date());
}

ImChatSeparatorInserter::ImChatSeparatorInserter(const ImChatClock &clock)
    : m_zone(clock.zone)
    , m_today(localTime(clock.nowSeconds, clock.zone).date())
{
}

void ImChatSeparatorInserter::append(QList<ImChatEntry> &lines, ImChatEntry row)
{
    if (row.createdAt && *row.createdAt > 0) {
        const qint64 t = *row.createdAt;
        const QDateTime at = localTime(t, m_zone);
        const QDate date = at.date();
        if (needsSeparator(m_last, m_lastDate, t, date))
            lines.append(ImChatEntry::separator(label(at, m_today)));
        // Remembered for each timed row, separator or not, so the gap runs from the previous timed
        // row: 1000, 1200 and 1400 on one date give a single separator.
        m_last = t;
        m_lastDate = date;
    }
    lines.append(std::move(row));
}

QList<ImChatEntry> imChatEntriesWithTimeSeparators(QList<ImChatEntry> rows, const ImChatClock &clock)
{
    QList<ImChatEntry> out;
    out.reserve(rows.size() + rows.size() / 4);
    ImChatSeparatorInserter inserter(clock);
    for (ImChatEntry &row : rows)
        inserter.append(out, std::move(row));
    return out;
}

} // namespace velmora::im
