#pragma once

// The content of a reply message: the reply's own text plus what it quotes, one JSON object.

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// The longest quoted preview a reply stores, in Unicode code points (longer ones end in "…").
inline constexpr qsizetype kReplyPreviewMaxCodePoints = 240;

struct ImReplyParsed
{
    QString body;
    qint64 replyToMessageId = 0;
    qint64 replySenderId = 0;
    QString replyContentType;
    QString replyPreview;
    QList<qint64> mentionedUserIds;
    bool mentionAll = false;

    friend bool operator==(const ImReplyParsed &, const ImReplyParsed &) = default;
};

// The reply object as JSON text, keys in the order "body", "reply_to_message_id", "reply_sender_id",
// "reply_content_type", "reply_preview", then "mention_all" (only when set) or "mentioned_user_ids"
// (only without mention-all and when any id above 0 remains; ascending, each once).
QString imEncodeReplyPayload(const QString &body, bool mentionAll, const QList<qint64> &mentionedUserIds,
                             const QString &quotedContentType, const QString &quotedPreview, qint64 replySenderId,
                             qint64 replyToMessageId);

// The reply of a content whose type is "reply" (trimmed, any case); none when the content is not a
// readable reply, has an empty body or quotes no message.
std::optional<ImReplyParsed> imTryParseReplyPayload(const QString &content, const QString &contentType);

} // namespace velmora::im
