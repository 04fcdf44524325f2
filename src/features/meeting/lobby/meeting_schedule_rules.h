#pragma once

// The scheduling form's rules: the start instant, the password check and the date text.

#include <QDate>
#include <QString>
#include <QTime>

namespace velmora::meeting {

// The chosen day at the chosen hour and minute (seconds 0) in the machine's time zone, as whole seconds
// since the epoch.
qint64 meetingScheduledStartAt(const QDate &day, const QTime &time);

// Four to six decimal digits.
bool isMeetingPasswordValid(const QString &password);

// "2026-03-07": the year unpadded, month and day on two digits.
QString meetingScheduleDateText(const QDate &day);

} // namespace velmora::meeting
