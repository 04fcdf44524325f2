/*
 * Picks the one-line text that stands for a message in the conversation list. The kind is
 * normalised once, then tried against group events, call logs, replies, the fixed media labels and
 * recalls, and the content itself is the fallback. Replies are parsed again from their JSON to
 * show both the quoted text and the answer.
 */
#include "features/im/content/message_preview.h"

#include "features/im/content/call_log_content.h"
#include "features/im/content/group_event_caption.h"
#include "features/im/content/reply_payload.h"
#include "features/im/content/text_cuts.h"

namespace velmora::im {

namespace {

struct KindLabel
{
    QLatin1StringView kind;
    const char16_t *label;
};

// The kinds must be lower-case here, because they are compared with an already lower-cased kind.
constexpr KindLabel kMediaLabels[] = {
    {QLatin1StringView("group_call"), u"[群通话]"}, {QLatin1StringView("image"), u"[图片]"},
    {QLatin1StringView("file"), u"[文件]"},        {QLatin1StringView("audio"), u"[语音]"},
    {QLatin1StringView("video"), u"[视频]"},       {QLatin1StringView("location"), u"[位置]"},
    {QLatin1StringView("contact_card"), u"[名片]"},
};

} // namespace

QString imMessageListPreview(const QString &contentType, const QString &content)
{
    const QString kind = contentType.trimmed().toLower();
    if (imIsGroupEventKind(kind))
        return imGroupEventListPreview(kind, content);
    if (kind == QLatin1String("call_log"))
        return imCallLogListPreview(content);
    if (kind == QLatin1String("reply"))
        return imReplyListPreview(content);
    for (const KindLabel &entry : kMediaLabels) {
        if (kind == entry.kind)
            return QString::fromUtf16(entry.label);
    }
    // A recall that carries its own text shows that text untrimmed; the label only stands in for
    // blank content.
    if (kind == QLatin1String("recall"))
        return content.trimmed().isEmpty() ? QStringLiteral("[已撤回]") : content;
    return content;
}

QString imReplyListPreview(const QString &content)
{
    // The parser insists on the type "reply"; this function takes no type, so it supplies the
    // literal itself.
    const auto reply = imTryParseReplyPayload(content, QStringLiteral("reply"));
    if (!reply)
        return QStringLiteral("[回复]");
    QString body = reply->body;
    // A body of exactly 36 units gets no ellipsis. A longer one gets it after at most 36 units, or
    // 35 when the cut would split a surrogate pair.
    if (body.size() > 36)
        body = imCutUtf16(body, 36) + QChar(0x2026);
    const QString quoted = reply->replyPreview.isEmpty() ? QStringLiteral("消息") : reply->replyPreview;
    return QStringLiteral("回复 ") + quoted + QStringLiteral("：") + body;
}

} // namespace velmora::im
