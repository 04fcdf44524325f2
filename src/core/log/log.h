#pragma once

#include <QString>
#include <QStringView>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <utility>

class QByteArray;

namespace velmora::log {

// One key=value pair of a log line. The value is turned into text when the field is made.
class Field
{
public:
    Field(QString key, const QString &value);
    Field(QString key, QStringView value);
    Field(QString key, const char *value);
    Field(QString key, const char16_t *value);
    Field(QString key, const QByteArray &value);
    Field(QString key, bool value);
    Field(QString key, double value);
    template<std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Field(QString key, T value)
        : m_key(std::move(key))
        , m_value(QString::number(value))
    {}

    const QString &key() const { return m_key; }
    const QString &value() const { return m_value; }

private:
    QString m_key;
    QString m_value;
};

// Writes "[velmorax] [area] event key=value ...". Values of secret keys (token, password, authorization,
// secret and the like), secret query values inside URLs and "Bearer" credentials become "<redacted>".
// Lines are throttled per area and event: at most kThrottleMaxLines in each kThrottleWindowMs window; the
// number of lines dropped is appended as " suppressed=N" to the next line written for that area and event.
void write(QStringView area, QStringView event, std::initializer_list<Field> fields = {}) noexcept;

// Writes "[velmorax] [area] " followed by text, redacted and throttled like write(); the first word of the
// text is the event that the throttle counts by.
void writeRaw(QStringView area, QStringView text) noexcept;

inline constexpr int kThrottleMaxLines = 20;
inline constexpr qint64 kThrottleWindowMs = 1000;

// Receives every line that passes the throttle (without a line break). The default writes to stderr.
using Sink = std::function<void(const QString &line)>;
void setSink(Sink sink); // an empty sink restores the default

// Monotonic milliseconds for the throttle. An empty clock restores the default (a steady clock).
using MonotonicClock = std::function<qint64()>;
void setMonotonicClock(MonotonicClock clock);

// Forgets the throttle's counters (for tests).
void resetThrottle();

// The redaction that every line goes through, for callers that hand text to other outputs.
QString redacted(QStringView text);

} // namespace velmora::log
