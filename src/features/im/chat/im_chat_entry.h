#pragma once

// One entry of a conversation's timeline: a message (from the service, the local replay cache or the
// outbox) or a time separator. The list shows each as an ImChatRow (widgets/im_chat_row.h).

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

enum class ImMsgKind { text, time };

struct ImChatEntry
{
    ImMsgKind kind = ImMsgKind::text;
    std::optional<qint64> id;
    bool isMine = false;
    std::optional<QString> body;
    std::optional<QString> timeLabel;
    std::optional<qint64> createdAt; // epoch seconds
    std::optional<QString> contentType;
    std::optional<QString> clientMsgId;
    bool isPending = false;
    bool isFailed = false;
    bool isLocalReplay = false;
    std::optional<qint64> senderId;
    std::optional<qint64> replyToMessageId;
    std::optional<qint64> replySenderId;
    std::optional<QString> replyContentType;
    std::optional<QString> replyPreview;
    QList<qint64> mentionedUserIds;
    bool mentionAll = false;

    static ImChatEntry separator(const QString &label)
    {
        ImChatEntry line;
        line.kind = ImMsgKind::time;
        line.timeLabel = label;
        return line;
    }

    friend bool operator==(const ImChatEntry &, const ImChatEntry &) = default;
};

} // namespace velmora::im
