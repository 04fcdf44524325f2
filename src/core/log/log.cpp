#include "core/log/log.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace velmora::log {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

// Keys whose values are never written. A key counts as secret when its name, lower-cased and stripped of
// "_", "-" and ".", contains one of the first list or equals one of the second, and does not end in "len"
// or "length".
bool isSecretKey(QStringView key)
{
    static const QStringList kContained = {
        QStringLiteral("token"),     QStringLiteral("password"),  QStringLiteral("passwd"),
        QStringLiteral("pwd"),       QStringLiteral("secret"),    QStringLiteral("authorization"),
        QStringLiteral("cookie"),    QStringLiteral("apikey"),    QStringLiteral("accesskey"),
        QStringLiteral("privatekey"), QStringLiteral("signature"), QStringLiteral("credential"),
        QStringLiteral("sessionid"),
    };
    static const QStringList kExact = {QStringLiteral("auth"), QStringLiteral("sig"), QStringLiteral("jwt")};

    QString normalized;
    normalized.reserve(key.size());
    for (QChar c : key) {
        if (c == u'_' || c == u'-' || c == u'.')
            continue;
        normalized.append(c.toLower());
    }
    if (kExact.contains(normalized))
        return true;
    // The length of a secret ("token_len") tells nothing of it.
    if (normalized.endsWith(u"len") || normalized.endsWith(u"length"))
        return false;
    for (const QString &part : kContained) {
        if (normalized.contains(part))
            return true;
    }
    return false;
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

// End of a value that starts at `from`: a quoted value runs to its closing quote; otherwise an optional
// authorization scheme word ("Bearer abc") and then everything up to white space or one of `stops`.
qsizetype valueEnd(const QString &text, qsizetype from, QStringView stops)
{
    const qsizetype size = text.size();
    if (from < size && (text[from] == u'"' || text[from] == u'\'')) {
        const QChar quote = text[from];
        qsizetype i = from + 1;
        while (i < size && text[i] != quote) {
            if (text[i] == u'\\')
                ++i;
            ++i;
        }
        return qMin(size, i + 1);
    }

    static const QRegularExpression scheme(QStringLiteral("\\G(?:bearer|basic|digest|token|bot)\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    qsizetype i = from;
    const QRegularExpressionMatch schemeMatch = scheme.match(text, from);
    if (schemeMatch.hasMatch())
        i = schemeMatch.capturedEnd();
    while (i < size && !isSpace(text[i]) && !stops.contains(text[i]))
        ++i;
    return i;
}

// Replaces the values of secret keys found by `pattern`. The pattern's capture "key" is the key's name, and
// the match ends where the value begins. A value after "?", "&" or ";" is a URL query value.
QString redactAssignments(const QString &text, const QRegularExpression &pattern, QStringView plainStops)
{
    QString result;
    qsizetype copied = 0;
    qsizetype offset = 0;
    while (offset <= text.size()) {
        const QRegularExpressionMatch match = pattern.match(text, offset);
        if (!match.hasMatch())
            break;
        const qsizetype valueStart = match.capturedEnd();
        if (!isSecretKey(match.capturedView(u"key"))) {
            offset = qMax(valueStart, match.capturedStart() + 1);
            continue;
        }
        const qsizetype keyStart = match.capturedStart(u"key");
        const bool inQuery = keyStart > 0 && QStringView(u"?&;").contains(text[keyStart - 1]);
        const qsizetype end = valueEnd(text, valueStart, inQuery ? QStringView(u"&#\"'<>") : plainStops);
        result.append(QStringView(text).mid(copied, valueStart - copied));
        result.append(kRedacted);
        copied = end;
        offset = qMax(end, valueStart + 1);
    }
    if (copied == 0)
        return text;
    result.append(QStringView(text).mid(copied));
    return result;
}

// Every secret form below needs one of '=', ':' or the word "bearer"; most lines have none, and skipping
// them also keeps the expressions from being compiled for the first lines of a start.
bool mayHoldSecret(QStringView text)
{
    return text.contains(u'=') || text.contains(u':') || text.contains(u"bearer", Qt::CaseInsensitive);
}

QString redactText(QStringView input)
{
    QString text = input.toString();
    if (!mayHoldSecret(text))
        return text;

    // key=value, including URL query values.
    static const QRegularExpression assignment(
        QStringLiteral("(?:^|(?<=[\\s?&;,(\\[{'\"]))(?<key>[A-Za-z][A-Za-z0-9_.\\-]*)="));
    text = redactAssignments(text, assignment, u"");

    // key: value and "key": value (headers, JSON).
    static const QRegularExpression colon(
        QStringLiteral("(?:^|(?<=[\\s,;{(\\[]))(?<q>\"?)(?<key>[A-Za-z][A-Za-z0-9_.\\-]*)\\k<q>\\s*:\\s*"));
    text = redactAssignments(text, colon, u",}]");

    // Bearer credentials anywhere.
    static const QRegularExpression bearer(QStringLiteral("\\b(bearer)\\s+(?!<redacted>)[^\\s,;\"'&]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(bearer, QStringLiteral("\\1 <redacted>"));

    // Passwords in a URL's user information.
    static const QRegularExpression userInfo(
        QStringLiteral("(\\b[A-Za-z][A-Za-z0-9+.\\-]*://[^/\\s:@?#]*):(?!<redacted>@)[^@\\s/?#]*@"));
    text.replace(userInfo, QStringLiteral("\\1:<redacted>@"));

    return text;
}

// Whether a terminal or viewer would act on the character instead of showing it: C0 and C1 controls
// and DEL, the line and paragraph separators, and the marks, embeddings, overrides and isolates that
// change the direction of the text around them.
bool actsOnTheLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// One line per entry that reads as written: line breaks and tabs inside values become \n, \r and \t,
// every other control or direction character \uXXXX (peers choose names and texts that end up here).
void escapeControls(QString &line)
{
    if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return actsOnTheLine(c.unicode()); }))
        return;
    QString escaped;
    escaped.reserve(line.size() + 16);
    for (const QChar c : std::as_const(line)) {
        switch (c.unicode()) {
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default:
            if (actsOnTheLine(c.unicode()))
                escaped += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    line = std::move(escaped);
}

void defaultSink(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

qint64 defaultClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct ThrottleEntry
{
    qint64 windowStart = 0;
    int written = 0;
    qint64 suppressed = 0;
};

struct LoggerState
{
    QMutex mutex;
    Sink sink;
    MonotonicClock clock;
    QHash<QString, ThrottleEntry> throttle;
};

LoggerState &state()
{
    static LoggerState instance;
    return instance;
}

constexpr qsizetype kMaxThrottleEntries = 1024;

void pruneThrottle(LoggerState &s, qint64 now)
{
    if (s.throttle.size() < kMaxThrottleEntries)
        return;
    s.throttle.removeIf([now](QHash<QString, ThrottleEntry>::iterator it) {
        return now - it.value().windowStart >= kThrottleWindowMs || now < it.value().windowStart;
    });
    if (s.throttle.size() >= kMaxThrottleEntries)
        s.throttle.clear();
}

// Decides whether a line of this area and event may be written now. Returns -1 when it is suppressed,
// otherwise the number of lines suppressed since the last one written.
qint64 admit(LoggerState &s, const QString &throttleKey)
{
    const qint64 now = s.clock ? s.clock() : defaultClock();
    pruneThrottle(s, now);
    auto it = s.throttle.find(throttleKey);
    if (it == s.throttle.end())
        it = s.throttle.insert(throttleKey, ThrottleEntry{now, 0, 0});
    ThrottleEntry &entry = it.value();
    if (now - entry.windowStart >= kThrottleWindowMs || now < entry.windowStart) {
        entry.windowStart = now;
        entry.written = 0;
    }
    if (entry.written >= kThrottleMaxLines) {
        ++entry.suppressed;
        return -1;
    }
    ++entry.written;
    return std::exchange(entry.suppressed, 0);
}

void emitLine(QStringView area, QStringView throttleEvent, const QString &body) noexcept
{
    try {
        LoggerState &s = state();
        QString throttleKey = area.toString();
        throttleKey.append(u'\x1f').append(throttleEvent);

        Sink sink;
        qint64 suppressed = 0;
        {
            QMutexLocker locker(&s.mutex);
            suppressed = admit(s, throttleKey);
            if (suppressed < 0)
                return;
            sink = s.sink;
        }

        QString line = QStringLiteral("[velmorax] [");
        line.append(area).append(u"] ").append(body);
        escapeControls(line);
        line = redactText(line);
        if (suppressed > 0)
            line += QStringLiteral(" suppressed=") + QString::number(suppressed);
        if (sink)
            sink(line);
        else
            defaultSink(line);
    } catch (...) {
        // Logging never fails its caller.
    }
}

} // namespace

Field::Field(QString key, const QString &value)
    : m_key(std::move(key))
    , m_value(value)
{}

Field::Field(QString key, QStringView value)
    : m_key(std::move(key))
    , m_value(value.toString())
{}

Field::Field(QString key, const char *value)
    : m_key(std::move(key))
    , m_value(QString::fromUtf8(value))
{}

Field::Field(QString key, const char16_t *value)
    : m_key(std::move(key))
    , m_value(value ? QString::fromUtf16(value) : QString())
{}

Field::Field(QString key, const QByteArray &value)
    : m_key(std::move(key))
    , m_value(QString::fromUtf8(value))
{}

Field::Field(QString key, bool value)
    : m_key(std::move(key))
    , m_value(value ? QStringLiteral("true") : QStringLiteral("false"))
{}

Field::Field(QString key, double value)
    : m_key(std::move(key))
    , m_value(QString::number(value, 'g', QLocale::FloatingPointShortest))
{}

void write(QStringView area, QStringView event, std::initializer_list<Field> fields) noexcept
{
    try {
        QString body = event.toString();
        for (const Field &field : fields) {
            body += u' ';
            body += field.key();
            body += u'=';
            body += isSecretKey(field.key()) ? kRedacted : field.value();
        }
        emitLine(area, event, body);
    } catch (...) {
    }
}

void writeRaw(QStringView area, QStringView text) noexcept
{
    try {
        qsizetype wordEnd = 0;
        while (wordEnd < text.size() && !text[wordEnd].isSpace())
            ++wordEnd;
        emitLine(area, text.left(wordEnd), text.toString());
    } catch (...) {
    }
}

void setSink(Sink sink)
{
    LoggerState &s = state();
    QMutexLocker locker(&s.mutex);
    s.sink = std::move(sink);
}

void setMonotonicClock(MonotonicClock clock)
{
    LoggerState &s = state();
    QMutexLocker locker(&s.mutex);
    s.clock = std::move(clock);
}

void resetThrottle()
{
    LoggerState &s = state();
    QMutexLocker locker(&s.mutex);
    s.throttle.clear();
}

QString redacted(QStringView text)
{
    return redactText(text);
}

} // namespace velmora::log
