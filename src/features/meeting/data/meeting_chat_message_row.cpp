/*
 * Reads a chat message from JSON and picks the name to show for its sender. The content keeps its
 * spaces, while the two names are trimmed.
 */
#include "features/meeting/data/meeting_chat_message_row.h"

#include "core/json/json_reader.h"

namespace velmora::meeting {

MeetingChatMessageRow MeetingChatMessageRow::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    MeetingChatMessageRow row;
    row.id = r.int64("id");
    row.userId = r.int64("user_id");
    row.loginId = r.text("login_id").trimmed();
    row.fullName = r.text("full_name").trimmed();
    row.content = r.text("content");
    r.int64("created_at"); // checked, not kept
    return row;
}

QString MeetingChatMessageRow::senderLabel() const
{
    // Trimmed again because the fields are public and can be filled without fromJson; a blank name
    // must fall through.
    if (const QString name = fullName.trimmed(); !name.isEmpty())
        return name;
    if (const QString login = loginId.trimmed(); !login.isEmpty())
        return login;
    return QStringLiteral("#") + QString::number(userId);
}

} // namespace velmora::meeting
