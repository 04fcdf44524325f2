#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::meeting {

// One message of a meeting's chat.
struct MeetingChatMessageRow
{
    qint64 id = 0;     // "id"
    qint64 userId = 0; // "user_id": the sender
    QString loginId;   // "login_id", trimmed
    QString fullName;  // "full_name", trimmed
    QString content;   // "content", as sent

    // Throws json::JsonReadError when a number or text key (the unused "created_at" included) holds
    // another JSON type.
    static MeetingChatMessageRow fromJson(const QJsonObject &object);

    // The full name, else the login id, else "#" and the sender's id.
    QString senderLabel() const;

    friend bool operator==(const MeetingChatMessageRow &, const MeetingChatMessageRow &) = default;
};

} // namespace velmora::meeting
