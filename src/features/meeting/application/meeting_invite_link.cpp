#include "features/meeting/application/meeting_invite_link.h"

#include "core/env/app_env.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// White space as the link rules mean it, inside a character class: ASCII and the Unicode spaces (the
// full-width space of Chinese text included).
const QString kSpace = u"\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"_s;

const QRegularExpression &hostedMeetingInvite()
{
    static const QRegularExpression pattern(u"https?://"_s
                                                + QRegularExpression::escape(env::meetingInviteHost())
                                                + u"/j/(\\d{9})\\b"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &pathMeetingInvite()
{
    static const QRegularExpression pattern(u"https?://[^"_s + kSpace + u"#/]+/j/(\\d{9})([^"_s + kSpace + u"#]*)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The characters from where it is matched up to the first white space or "#".
const QRegularExpression &linkTail()
{
    static const QRegularExpression pattern(u"[^"_s + kSpace + u"#]*"_s);
    return pattern;
}

// A decimal integer with an optional sign; none for anything else or a value beyond 64 bits.
std::optional<qint64> parseInteger(const QString &text)
{
    static const QRegularExpression decimal(u"^[+-]?[0-9]+$"_s);
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> ridFromUrl(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString rid = QUrlQuery(url).queryItemValue(u"rid"_s, QUrl::FullyDecoded);
    const qint64 value = parseInteger(rid).value_or(0);
    return value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

QString buildMeetingInviteUrl(const QString &code, std::optional<qint64> roomId)
{
    QString link = u"https://"_s + env::meetingInviteHost() + u"/j/"_s
                   + QString::fromLatin1(QUrl::toPercentEncoding(code.trimmed(), "!$&'()*+,;=:@"));
    if (roomId && *roomId > 0)
        link += u"?rid="_s + QString::number(*roomId);
    return link;
}

std::optional<MeetingInviteExtract> meetingInviteTryExtractFirst(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QRegularExpressionMatch match = hostedMeetingInvite().match(text);
    if (!match.hasMatch())
        match = pathMeetingInvite().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString tail = linkTail()
                             .match(text, match.capturedEnd(0), QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption)
                             .captured(0);
    return MeetingInviteExtract{match.captured(1), ridFromUrl(match.captured(0) + tail)};
}

std::optional<QString> meetingInviteTryExtractPasswordFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Spaces around the colon may be full-width ones (U+3000) as typed in a Chinese text; the digits are
    // ASCII only.
    static const QRegularExpression chinese(u"会议密码[\\s\\x{3000}]*[：:][\\s\\x{3000}]*([0-9]{4,12})\\b"_s,
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression english(u"Password[\\s\\x{3000}]*:[\\s\\x{3000}]*([0-9]{4,12})\\b"_s,
                                            QRegularExpression::MultilineOption
                                                | QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression *pattern : {&chinese, &english}) {
        const QString password = pattern->match(text).captured(1).trimmed();
        if (!password.isEmpty())
            return password;
    }
    return std::nullopt;
}

} // namespace velmora::meeting
