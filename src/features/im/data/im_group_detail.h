#pragma once

#include "features/im/data/im_group_member.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmora::im {

// The group behind a group conversation.
struct ImGroupDetail
{
    QString name;                             // "name" | "title", as sent
    QString groupNo;                          // "group_no" | "groupNo", trimmed: the public number
    QString myRole = QStringLiteral("member"); // "my_role" | "myRole", canonical
    qint64 ownerUserId = 0;                   // "owner_user_id" | "ownerUserId"
    QList<ImGroupMember> members;             // "members" | "items", in the service's order
    QString announcement;                     // "announcement" | "notice" | "bulletin", trimmed
    bool muteAll = false;                     // "mute_all", "mute_all_members" or "all_muted" is true
    qint64 announcementUpdatedAt = 0;         // "announcement_updated_at"
    bool allowMemberInvite = true;            // "allow_member_invite": false only for the boolean false
    bool allowViewMemberContact = true;       // "allow_view_member_contact": likewise
    QString avatarUrl;                        // "avatar_url" | "avatarUrl", trimmed
    QString albumCoverUrl;                    // "album_cover_url" | "albumCoverUrl", trimmed
    qint64 messageTtlSeconds = 0;             // "message_ttl_seconds"

    // Throws json::JsonReadError when a number or text field (a member's too) holds another JSON type.
    static ImGroupDetail fromJson(const QJsonObject &object);

    // The owner id matches the viewer (both above 0), or my role is "owner".
    bool viewerIsOwner(qint64 viewerUserId) const;
    // The owner, or my role is "admin".
    bool viewerIsAdmin(qint64 viewerUserId) const;
    // An administrator, or the group lets members invite.
    bool viewerCanInvite(qint64 viewerUserId) const;

    friend bool operator==(const ImGroupDetail &, const ImGroupDetail &) = default;
};

} // namespace velmora::im
