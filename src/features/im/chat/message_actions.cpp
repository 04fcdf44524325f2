/*
 * Decides what a long press on a message row offers and supplies the text for copying and quoting.
 * The action list asks imCopyableLineText whether there is anything to copy, and the quote excerpt
 * starts from that same text, so both follow one rule for what counts as readable. Content types
 * are lower-cased before they are compared, which lets callers pass them in any case.
 */
#include "features/im/chat/message_actions.h"

#include "features/im/content/call_log_content.h"
#include "features/im/content/group_call_content.h"
#include "features/im/content/group_event_caption.h"
#include "features/im/content/text_cuts.h"

namespace velmora::im {

namespace {

bool isConfirmed(const ImChatEntry &row)
{
    // A row without an id counts as id 0 and so as unconfirmed, which holds for rows built from
    // the outbox.
    return row.id.value_or(0) >= 1 && !row.isPending;
}

} // namespace

bool imIsSealedActionContentType(const QString &contentType)
{
    static const QLatin1StringView kSealed[] = {QLatin1StringView("recall"), QLatin1StringView("group_event"),
                                                QLatin1StringView("group_notice"), QLatin1StringView("call_log"),
                                                QLatin1StringView("group_call")};
    const QString type = contentType.toLower();
    for (QLatin1StringView sealed : kSealed) {
        if (type == sealed)
            return true;
    }
    return false;
}

QList<ImMessageAction> imMessageActionsFor(const ImChatEntry &row, bool mine, const QString &contentType)
{
    const QString type = contentType.toLower();
    const bool confirmed = isConfirmed(row);
    const bool sealed = imIsSealedActionContentType(type);
    QList<ImMessageAction> actions;
    if (imCopyableLineText(row, type))
        actions.append(ImMessageAction::copy);
    if (row.isFailed)
        actions.append(ImMessageAction::resend);
    // Quoting is wider than forwarding: a confirmed call log of mine can be quoted, but being
    // sealed it gets neither forward nor recall.
    if (confirmed && type != QLatin1String("recall") && type != QLatin1String("group_call"))
        actions.append(ImMessageAction::quote);
    if (confirmed && !sealed)
        actions.append(ImMessageAction::forward);
    if (mine && confirmed && !sealed)
        actions.append(ImMessageAction::recall);
    return actions;
}

std::optional<QString> imCopyableLineText(const ImChatEntry &row, const QString &contentType)
{
    if (row.kind == ImMsgKind::time)
        return std::nullopt;
    const QString type = contentType.toLower();
    const QString body = row.body.value_or(QString());
    QString text;
    if (type == QLatin1String("group_call")) {
        // A payload that cannot be parsed still gives a fixed caption, so such a group call row
        // can be copied.
        const auto payload = imTryParseGroupCallPayload(body);
        text = payload ? imGroupCallCardCaption(*payload, row.isMine) : QStringLiteral("群通话");
    } else if (imIsGroupEventKind(type)) {
        text = imFormatGroupEventLine(type, body);
    } else if (type == QLatin1String("call_log")) {
        text = imFormatCallLogCaption(body, row.isMine);
    } else if (type == QLatin1String("reply") || type == QLatin1String("text") || type == QLatin1String("location")) {
        text = body;
    }
    // Types that no branch above handles arrive here with no text, and so does a text row without
    // a body.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString imQuoteExcerptForDraft(const ImChatEntry &row, const QString &contentType)
{
    // A location with a body is quoted by that body; its bracketed label below serves when the
    // body is empty.
    if (const auto copyable = imCopyableLineText(row, contentType))
        return imClipReplyPreview(*copyable);
    struct KindLabel
    {
        QLatin1StringView type;
        const char16_t *label;
    };
    static constexpr KindLabel kLabels[] = {
        {QLatin1StringView("image"), u"[图片]"},    {QLatin1StringView("video"), u"[视频]"},
        {QLatin1StringView("audio"), u"[语音]"},    {QLatin1StringView("file"), u"[文件]"},
        {QLatin1StringView("location"), u"[位置]"}, {QLatin1StringView("contact_card"), u"[名片]"},
    };
    const QString type = contentType.toLower();
    for (const KindLabel &entry : kLabels) {
        if (type == entry.type)
            return QString::fromUtf16(entry.label);
    }
    return QStringLiteral("[消息]");
}

QString imClipReplyPreview(const QString &text)
{
    return imClipToCodePoints(text, kQuoteExcerptMaxCodePoints);
}

} // namespace velmora::im
