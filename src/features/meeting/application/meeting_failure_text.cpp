/*
 * Turns a failure of a meeting operation into a sentence for the user, in Chinese or English. The
 * failure is unwrapped into its request error and the service's text, which meetingWords() looks
 * up in an ordered table of known refusals. The first row that fits supplies the words; when none
 * does, or the failure carries no request, the general text from the screen kit is returned.
 */
#include "features/meeting/application/meeting_failure_text.h"

#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"

#include <QStringView>

#include <optional>

namespace velmora::meeting {
namespace {

// The views point at string literals, which live as long as the program, so copies of this struct
// stay valid. Text built at run time must not be put here.
struct Words
{
    QStringView zh;
    QStringView en;
};

constexpr Words kMeetingGone{u"会议不存在或已结束", u"This meeting does not exist or has ended"};

// A refusal of the meeting service: a text its message contains (empty: any message, none too) and the
// status it comes with (0: any).
struct MeetingRefusal
{
    QStringView message;
    int status;
    Words words;
};

// First row first: a more particular message stands above one it contains ("call not found" above
// "not found"), and the messages above what a status alone says.
constexpr MeetingRefusal kMeetingRefusals[] = {
    {u"not invited", 0, {u"你不在受邀名单中，无法加入该会议", u"You are not on the invite list for this meeting"}},
    {u"invalid password", 0, {u"会议密码不正确", u"Incorrect meeting password"}},
    {u"not a room member", 404, {u"该成员已不在会议中", u"That person is no longer in the meeting"}},
    {u"not a room member", 0, {u"你不是该会议的成员", u"You are not a member of this meeting"}},
    {u"host only", 0, {u"仅主持人可以进行此操作", u"Only the host can do this"}},
    {u"creator only", 0, {u"仅会议创建者可以查看录制", u"Only the meeting's creator can see its recordings"}},
    {u"screen share not allowed", 0, {u"主持人未允许成员共享屏幕", u"The host does not allow members to share their screen"}},
    {u"someone else is presenting", 0, {u"其他人正在共享屏幕", u"Someone else is presenting"}},
    {u"chat_muted_by_host", 0, {u"主持人已禁止你发送聊天", u"The host has disabled chat for you"}},
    {u"recording already active", 0, {u"录制已在进行中", u"Recording is already running"}},
    {u"no recording active", 0, {u"当前没有进行中的录制", u"No recording is running"}},
    {u"recording not completed", 0, {u"录制尚未完成，请稍后再试", u"The recording is not finished yet. Try again later."}},
    {u"mic queue disabled", 0, {u"麦序未开启", u"The mic queue is off"}},
    {u"call not found", 0, {u"会议通话尚未开始", u"The meeting's call has not started"}},
    {u"not found", 0, kMeetingGone},
    {{}, 404, kMeetingGone},
    {{}, 409, {u"会议状态已变化，请稍后重试", u"The meeting has changed. Try again."}},
    {{}, 410, {u"会议已结束", u"Meeting ended"}},
};

std::optional<Words> meetingWords(const network::HttpRequestError &request, const QString &serviceText)
{
    // A request without a status counts as 0, so it can match just the rows that accept any
    // status.
    const int status = request.statusCode().value_or(0);
    const QString message = serviceText.trimmed();
    for (const MeetingRefusal &refusal : kMeetingRefusals) {
        // Both conditions must hold. "Not a room member" with 404 takes the row about the other
        // person, and with 403 it falls to the next row, about the user. "call not found" with 410
        // takes its message row before the status row is reached.
        if ((refusal.status == 0 || refusal.status == status)
            && (refusal.message.isEmpty() || message.contains(refusal.message, Qt::CaseInsensitive)))
            return refusal.words;
    }
    return std::nullopt;
}

} // namespace

QString meetingFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                           const QString &fallback)
{
    // Built before the lookup even when its result is then dropped, because this call also logs
    // the failure's own words; moving it below the lookup would lose that log for known refusals.
    const QString general = kit::localizedFailureText(localizations, failure, fallback);
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    const std::optional<Words> words = parts.request ? meetingWords(*parts.request, parts.serviceText) : std::nullopt;
    if (!words)
        return general;
    return (l10n::isChinese(localizations) ? words->zh : words->en).toString();
}

QString meetingFailureText(std::exception_ptr failure, const QString &fallback)
{
    // The language is read at the time of the call, so a text already returned does not follow a
    // later change.
    return meetingFailureText(l10n::activeLocalizations(), failure, fallback);
}

} // namespace velmora::meeting
