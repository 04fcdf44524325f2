#pragma once

// Joining a meeting found by its number or an invite link, without the pre-join screen: the password
// (one found beside the link first, then the dialog), the join under a blocking overlay, and the
// in-meeting page; or a short text about the refusal. Keeps no state between calls.

#include "core/navigation/route_args/meeting_route_args.h"
#include "core/state/provider_container.h"
#include "features/meeting/data/meeting_room.h"
#include "l10n/app_localizations.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::meeting {

// The record that opens the in-meeting page after `joined` answered the join of `lookedUp` with
// `password` (trimmed; empty when none), which it keeps as the one she joined with. The host is the signed-in
// user (`myUserId` at least 1) equal to the joined room's host.
MeetingInCallRouteArgs meetingInCallArgsAfterLookup(const MeetingRoom &lookedUp, const MeetingRoom &joined,
                                                    MeetingCallMode mode, const QString &password, qint64 myUserId,
                                                    qint64 joinedAtMs, const l10n::AppLocalizations &localizations);

// The whole road. Mode: the link's, else the room's. A room with a password tries `inferredPassword`
// first and asks in the dialog after a refusal (pre-filled with it) or when there is none. True when the
// in-meeting page was opened (in place of the current page with `usePushReplacement`).
QCoro::Task<bool> meetingJoinFromLookupRoom(QWidget *context, state::ProviderContainer &container, MeetingRoom room,
                                            const l10n::AppLocalizations &localizations,
                                            std::optional<QString> inferredPassword = std::nullopt,
                                            std::optional<MeetingCallMode> linkPreferredMode = std::nullopt,
                                            bool usePushReplacement = false);

// "该会议需要密码": the meeting title and a masked numeric field; completes with the trimmed, non-empty
// password, or none when cancelled, dismissed or there is no modal layer.
QCoro::Task<std::optional<QString>> meetingJoinShowPasswordDialog(QWidget *context,
                                                                  const l10n::AppLocalizations &localizations,
                                                                  QString title, std::optional<QString> initialPassword);

// Joins under the blocking overlay and opens the in-meeting page; a refusal shows its text in a
// snackbar. True when the in-meeting page was opened. With `startMediaOff` the microphone and the
// camera start off whatever the room says: the password dialog promised so.
QCoro::Task<bool> meetingJoinAfterLookup(QWidget *context, state::ProviderContainer &container, MeetingRoom room,
                                         const l10n::AppLocalizations &localizations, MeetingCallMode mode,
                                         std::optional<QString> password, bool usePushReplacement,
                                         bool startMediaOff = false);

} // namespace velmora::meeting
