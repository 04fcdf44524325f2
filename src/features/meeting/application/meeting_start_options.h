#pragma once

// What is decided before a meeting room is created: who may join, and the password rooms start with.

#include "features/im/data/im_friend.h"
#include "features/meeting/data/meeting_invite_lookup_user.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

// The start options sheet's result.
struct MeetingStartOptionsPayload
{
    QString joinPolicy;       // "public_password" or "invite_only"
    QList<qint64> inviteIds;  // ascending

    friend bool operator==(const MeetingStartOptionsPayload &, const MeetingStartOptionsPayload &) = default;
};

// Opens the start options sheet over `context` with `title`: the choice, or none when cancelled. The
// lobby owns the sheet (lobby/meeting_start_options_sheet.h); where the app is put together it is handed
// to the pages of other features that start a room.
using MeetingStartOptionsOpener = std::function<QCoro::Task<std::optional<MeetingStartOptionsPayload>>(
    QWidget *context, state::ProviderContainer &container, QString title)>;

// Six decimal digits, each drawn independently from the system's cryptographically secure generator;
// leading zeros stay. A new value on every call.
QString meetingDefaultNumericPassword();

// The join policy and the picked invitees that the start options, the scheduling page and the live
// invite sheet edit. The ids keep the order of picking; every id has a label (a chip without one shows
// "#<id>"). changed() follows every change, and only a change.
class MeetingInviteConfigController : public QObject
{
    Q_OBJECT
public:
    explicit MeetingInviteConfigController(QObject *parent = nullptr);

    const QString &joinPolicy() const { return m_joinPolicy; }
    bool isInviteOnly() const;
    const QList<qint64> &inviteIds() const { return m_inviteIds; }
    // The chip label of an invitee: its label, else (none, or an empty one) "#<id>".
    QString inviteLabel(qint64 userId) const;
    const QHash<qint64, QString> &inviteLabels() const { return m_inviteLabels; }
    bool isInvited(qint64 userId) const { return m_inviteLabels.contains(userId); }

    // Adds the friend (labelled by its display title) or removes it.
    void toggleFriend(const im::ImFriend &friendRow, bool selected);
    // Ignored for an id of 0 or below; the label is the trimmed full name, else the trimmed login id,
    // else "#<id>".
    void addLookupUser(const MeetingInviteLookupUser &user);
    void removeInvitee(qint64 userId);
    // A blank policy counts as "public_password"; setting the current one changes nothing.
    void setJoinPolicy(const QString &policy);
    void clearPickedInvitees();
    QList<qint64> sortedInviteIds() const;

Q_SIGNALS:
    void changed();

private:
    void put(qint64 userId, const QString &label);

    QString m_joinPolicy;
    QList<qint64> m_inviteIds;
    QHash<qint64, QString> m_inviteLabels;
};

} // namespace velmora::meeting
