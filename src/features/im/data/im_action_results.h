#pragma once

// The small records that single IM service calls answer with.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora::im {

// The reply of an attachment upload.
struct ImAttachmentUploadResult
{
    QString url;                 // "url", trimmed
    std::optional<QString> name; // "name", trimmed; none when missing

    // Throws json::JsonReadError when "url" or "name" is not a text.
    static ImAttachmentUploadResult fromJson(const QJsonObject &object);

    friend bool operator==(const ImAttachmentUploadResult &, const ImAttachmentUploadResult &) = default;
};

// The reply of opening (or creating) a direct conversation.
struct ImOpenDirectConversationResult
{
    qint64 conversationId = 0; // "conversation_id"

    // Also checks the types of "title" (text) and "peer_user_id" (number), which it does not keep.
    static ImOpenDirectConversationResult fromJson(const QJsonObject &object);

    friend bool operator==(const ImOpenDirectConversationResult &, const ImOpenDirectConversationResult &) = default;
};

// The reply of creating a group.
struct ImCreateGroupResult
{
    QString groupNo; // "group_no" | "groupNo", trimmed

    // Also checks the types of "group_id" (number) and "name" (text), which it does not keep.
    static ImCreateGroupResult fromJson(const QJsonObject &object);

    friend bool operator==(const ImCreateGroupResult &, const ImCreateGroupResult &) = default;
};

} // namespace velmora::im
