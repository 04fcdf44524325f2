#pragma once

// What a scanned or pasted text invites to: joining a group or adding a friend.

#include <QString>

#include <optional>
#include <variant>

namespace velmora::im {

struct ImScanJoinGroupPayload
{
    qint64 conversationId = 0; // at least 1
    qint64 inviterUserId = 0;  // at least 1

    bool operator==(const ImScanJoinGroupPayload &) const = default;
};

struct ImScanAddFriendPayload
{
    QString loginId; // trimmed, never empty

    bool operator==(const ImScanAddFriendPayload &) const = default;
};

using ImScanPayload = std::variant<ImScanJoinGroupPayload, ImScanAddFriendPayload>;

// The invitation in `text`, or none. The text may be an absolute link of any scheme and host, or hold a
// relative location that begins with "/im/" anywhere in it ("please add me: /im/add-friend?login_id=x").
// Only the path and the query count: a path containing "/im/join-group" needs a "conversation_id" and
// an "inviter_user_id" above 0; one containing "/im/add-friend" a non-blank "login_id" (or, only when
// that key is absent, "target_login_id"). Query values are percent-decoded with "+" read as a blank;
// a repeated key counts with its last value. The path tests are case-sensitive.
std::optional<ImScanPayload> imTryParseScanPayload(const QString &text);

} // namespace velmora::im
