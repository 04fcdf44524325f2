/*
 * Stateless conversions and checks that the scheduling page applies to its form values before
 * showing or sending them.
 */
#include "features/meeting/lobby/meeting_schedule_rules.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

qint64 meetingScheduledStartAt(const QDate &day, const QTime &time)
{
    const QDateTime start(day, QTime(time.hour(), time.minute(), 0)); // local time
    return start.toSecsSinceEpoch();
}

bool isMeetingPasswordValid(const QString &password)
{
    // Being static, the pattern is built once. "0123" passes, while "123" and "12a4" do not.
    static const QRegularExpression digits(u"^[0-9]{4,6}$"_s);
    return digits.match(password).hasMatch();
}

QString meetingScheduleDateText(const QDate &day)
{
    // Width 2, base 10 and a "0" fill turn month 3 into "03".
    return u"%1-%2-%3"_s.arg(day.year()).arg(day.month(), 2, 10, QChar(u'0')).arg(day.day(), 2, 10, QChar(u'0'));
}

} // namespace velmora::meeting
