#include "features/meeting/lobby/meeting_prejoin_rules.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingPrejoinDisplayCode(const std::optional<MeetingRoom> &room, const std::optional<QString> &code,
                                  qint64 roomId)
{
    if (room && !room->roomCode.isEmpty())
        return room->roomCode;
    if (code && !code->isEmpty())
        return *code;
    return QString::number(roomId);
}

QString meetingPrejoinTopic(const std::optional<QString> &title, const std::optional<MeetingRoom> &room,
                            const l10n::AppLocalizations &localizations)
{
    if (title && !title->isEmpty())
        return *title;
    if (room)
        return room->topic;
    return l10n::isChinese(localizations) ? u"Velmora 会议"_s : u"Velmora room"_s;
}

bool meetingPrejoinLooksLikeMeetingCode(const QString &trimmedCode)
{
    if (trimmedCode.isEmpty())
        return false;
    const QString lower = trimmedCode.toLower();
    return (trimmedCode.size() >= 4 && trimmedCode.size() <= 16) || lower.startsWith(u"u:"_s)
           || lower.startsWith(u"host:"_s);
}

MeetingInCallRouteArgs meetingPrejoinInCallArgs(qint64 roomId, const MeetingRoom &joined, const QString &displayCode,
                                                const QString &topic, const MeetingPrejoinChoice &choice,
                                                qint64 myUserId, qint64 joinedAtMs)
{
    MeetingInCallRouteArgs args;
    args.roomId = roomId;
    args.roomCode = joined.roomCode.isEmpty() ? displayCode : joined.roomCode;
    args.title = topic;
    args.linkPreferredMode = choice.mode;
    args.startMic = choice.microphoneOn;
    args.startCam = choice.mode == MeetingCallMode::video && choice.cameraOn;
    if (myUserId >= 1 && myUserId == joined.hostUserId) {
        const QString typed = choice.typedPassword.trimmed();
        const QString known = choice.hostKnownPassword.value_or(QString()).trimmed();
        if (!typed.isEmpty())
            args.hostPassword = typed;
        else if (!known.isEmpty())
            args.hostPassword = known;
    }
    args.joinedAtMs = joinedAtMs;
    return args;
}

} // namespace velmora::meeting
