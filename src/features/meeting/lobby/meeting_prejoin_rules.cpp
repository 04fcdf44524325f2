/*
 * Stateless helpers that turn what the pre-join page holds, and the exceptions its requests end
 * in, into shown texts and route arguments. The display code, the topic and the failure texts are
 * fallback chains that stop at the first usable source. The three failure functions first split
 * the exception with kit::unwrapFailure, then word its parts according to the step that failed.
 * meetingPrejoinInCallArgs takes a display code and topic as input, so the caller works those out
 * beforehand.
 */
#include "features/meeting/lobby/meeting_prejoin_rules.h"

#include "screen_kit/failure_texts.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingPrejoinDisplayCode(const std::optional<MeetingRoom> &room, const std::optional<QString> &code,
                                  qint64 roomId)
{
    // An empty code counts as missing, so a loaded room without one still lets the page's code
    // have its turn. With both empty and roomId 42 the result is "42".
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
    // The lowered copy serves the prefix tests alone. "u:1" is too short at 3 characters but
    // passes by its prefix, while "abc" fails both tests.
    const QString lower = trimmedCode.toLower();
    return (trimmedCode.size() >= 4 && trimmedCode.size() <= 16) || lower.startsWith(u"u:"_s)
           || lower.startsWith(u"host:"_s);
}

QString meetingPrejoinLoadFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                                      const QString &trimmedCode)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    if (!parts.request)
        return kit::shownFailureText(localizations, failure);
    // Tested before the service message, which would otherwise hide this hint. With a number
    // present, a 403 falls through to the messages below.
    if (parts.request->statusCode() == 403 && trimmedCode.isEmpty())
        return l10n::isChinese(localizations)
            ? u"你尚未加入该会议。请使用包含会议号的完整邀请链接，或从会议大厅输入会议号加入。"_s
            : u"You are not in this meeting yet. Use a full invite link that includes the meeting number, or join from the lobby with the meeting number."_s;
    if (!parts.serviceMessage.isEmpty())
        return parts.serviceMessage;
    if (!parts.request->message().isEmpty())
        return parts.request->message();
    return kit::shownFailureText(localizations, failure);
}

QString meetingPrejoinLookupFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    // Here the request's own message is not used as a fallback: without a service message the
    // fixed text is shown.
    if (parts.request && !parts.serviceMessage.isEmpty())
        return parts.serviceMessage;
    return l10n::isChinese(localizations) ? u"无法加载会议信息"_s : u"Could not load meeting details"_s;
}

QString meetingPrejoinJoinFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    if (!parts.request)
        return kit::shownFailureText(localizations, failure);
    QString text = parts.serviceMessage;
    if (text.isEmpty())
        text = parts.request->message();
    if (text.isEmpty())
        text = u"加入失败"_s;
    // Runs after the fallbacks, so the phrase is recognised in the service's message and in the
    // request's own alike.
    if (text.contains(u"not invited"_s, Qt::CaseInsensitive))
        return l10n::isChinese(localizations) ? u"你不在受邀名单中，无法加入该会议"_s
                                              : u"You are not on the invite list for this meeting"_s;
    return text;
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
    // Requiring an id of at least 1 keeps two ids of 0 from matching and making the user a host.
    if (myUserId >= 1 && myUserId == joined.hostUserId) {
        const QString typed = choice.typedPassword.trimmed();
        const QString known = choice.hostKnownPassword.value_or(QString()).trimmed();
        if (!typed.isEmpty())
            args.hostPassword = typed;
        else if (!known.isEmpty())
            args.hostPassword = known;
    }
    args.joinedAtMs = joinedAtMs;
    // The host-known password is not used here. A host who leaves the field blank with "9999"
    // known gets hostPassword "9999" and no joinPassword; one who types " 1234 " gets "1234" in
    // both.
    if (const QString typed = choice.typedPassword.trimmed(); !typed.isEmpty())
        args.joinPassword = typed;
    return args;
}

} // namespace velmora::meeting
