/*
 * Covers a chat search from both ends: the filter list and the test for whether a request makes
 * sense, then the text, highlights, time and route for each hit. imChatSearchHitText() combines a
 * type label with a preview, and imChatSearchHighlightRanges() can mark the keyword in any such
 * text. Nothing here sends a request or keeps state beyond the constant filter list.
 */
#include "features/im/chat/chat_search_rules.h"

#include "features/im/content/message_content_readers.h"
#include "features/im/content/reply_payload.h"

#include <QDateTime>
#include <QUrl>

namespace velmora::im {

const QList<ImChatSearchFilter> &imChatSearchFilters()
{
    // Built on the first call and kept, so the returned reference stays valid. The first entry has
    // no value and therefore sets no type restriction.
    static const QList<ImChatSearchFilter> filters = {
        {QStringLiteral("全部"), std::nullopt},
        {QStringLiteral("文本"), QStringLiteral("text")},
        {QStringLiteral("图片"), QStringLiteral("image")},
        {QStringLiteral("视频"), QStringLiteral("video")},
        {QStringLiteral("图与视频"), QStringLiteral("image_video")},
        {QStringLiteral("文件"), QStringLiteral("file")},
        {QStringLiteral("语音"), QStringLiteral("audio")},
        {QStringLiteral("位置"), QStringLiteral("location")},
        {QStringLiteral("名片"), QStringLiteral("contact_card")},
        {QStringLiteral("通话"), QStringLiteral("call")},
        {QStringLiteral("群动态"), QStringLiteral("group_meta")},
        {QStringLiteral("引用"), QStringLiteral("reply")},
    };
    return filters;
}

bool imChatSearchCanRequest(const QString &keyword, const std::optional<QString> &filter)
{
    // A blank keyword is enough only with a filter: "  " with "image" may be requested, "  " with
    // no filter may not.
    return !keyword.trimmed().isEmpty() || (filter && !filter->isEmpty());
}

QString imChatSearchTypeLabel(const QString &contentType)
{
    const QString type = contentType.toLower();
    struct Label
    {
        QLatin1StringView type;
        const char16_t *label;
    };
    static constexpr Label kLabels[] = {
        {QLatin1StringView("image"), u"[图片]"},        {QLatin1StringView("file"), u"[文件]"},
        {QLatin1StringView("audio"), u"[语音]"},        {QLatin1StringView("video"), u"[视频]"},
        {QLatin1StringView("location"), u"[位置]"},     {QLatin1StringView("contact_card"), u"[名片]"},
        {QLatin1StringView("call_log"), u"[通话]"},     {QLatin1StringView("group_call"), u"[通话]"},
        {QLatin1StringView("group_event"), u"[群动态]"}, {QLatin1StringView("group_notice"), u"[群动态]"},
        {QLatin1StringView("reply"), u"[引用]"},
    };
    for (const Label &entry : kLabels) {
        if (type == entry.type)
            return QString::fromUtf16(entry.label);
    }
    // Types without an entry, plain text among them, get an empty label, and imChatSearchRowText()
    // then shows the preview alone.
    return {};
}

QString imChatSearchRowText(const QString &label, const QString &preview)
{
    return label.isEmpty() ? preview : label + QLatin1Char(' ') + preview;
}

QString imChatSearchHitText(const ImMessage &message)
{
    const QString type = message.contentType.toLower();
    const QString label = imChatSearchTypeLabel(type);
    QString preview = message.content;
    if (type == QLatin1String("reply")) {
        // A reply that cannot be parsed keeps its raw content as the preview.
        if (const auto reply = imTryParseReplyPayload(message.content, type))
            preview = reply->body;
    } else if (type == QLatin1String("contact_card")) {
        const auto card = ImContactCardPayload::tryParse(message.content);
        // A card that cannot be parsed shows only its label, so its raw payload does not appear in
        // the row.
        if (!card)
            return label;
        preview = card->displayTitle();
    }
    return imChatSearchRowText(label, preview);
}

QList<ImTextRange> imChatSearchHighlightRanges(const QString &text, const QString &keyword)
{
    const QString needle = keyword.trimmed();
    QList<ImTextRange> hits;
    if (needle.isEmpty())
        return hits;
    qsizetype position = 0;
    // Hits do not overlap, because the search goes on after the end of the last one. For "abABa"
    // and keyword " ab " the ranges, as start and length, are (0, 2) and (2, 2); "aaa" with "aa"
    // gives only (0, 2). The needle is not empty here, so each hit moves the position forward and
    // the loop ends.
    while (position < text.size()) {
        const qsizetype hit = text.indexOf(needle, position, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        hits.append({int(hit), int(needle.size())});
        position = hit + needle.size();
    }
    return hits;
}

QString imChatSearchTimeLabel(qint64 createdAt, const QTimeZone &zone)
{
    // The timestamp counts seconds, not milliseconds, and the caller's zone decides which day and
    // hour are shown.
    return QDateTime::fromSecsSinceEpoch(createdAt, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

std::optional<QString> imChatSearchHitLocation(qint64 conversationId, const QString &title, qint64 messageId)
{
    if (conversationId <= 0 || messageId <= 0)
        return std::nullopt;
    // Encoding keeps characters such as & and # in a title from ending the query value early:
    // conversation 12, title "A&B" and message 34 give "/im/chat/12?title=A%26B&anchor=34". The
    // encoded bytes are plain ASCII, so fromLatin1() loses nothing.
    const QString encodedTitle = QString::fromLatin1(QUrl::toPercentEncoding(title));
    return QStringLiteral("/im/chat/") + QString::number(conversationId) + QStringLiteral("?title=") + encodedTitle
           + QStringLiteral("&anchor=") + QString::number(messageId);
}

} // namespace velmora::im
