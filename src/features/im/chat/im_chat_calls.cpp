/*
 * Starts calls from a chat and joins group calls from their cards. Starting settles whether the
 * chat is a group, obtains an SFU session, sends the invites, for a group also posts the call
 * card, and only then returns the route arguments for the call page. Joining has two steps: the
 * card's content is first read into arguments without any request, then the session is fetched and
 * added to them. One call id ties together session, invites, card and route. Results carry either
 * route arguments or a text for the user, or neither when there is nothing to say.
 */
#include "features/im/chat/im_chat_calls.h"

#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/composer_input_rules.h"
#include "features/im/chat/group_call_record.h"
#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/im_chat_outbox.h"
#include "screen_kit/failure_texts.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/content/group_call_content.h"
#include "features/im/data/im_call_invite_payload.h"
#include "features/im/application/call_engine/im_rtc_call_route_builders.h"
#include "features/im/data/im_repository.h"

#include "core/async/finish_within.h"
#include "core/log/log.h"
#include "core/navigation/page.h"

#include <QPointer>

namespace velmora::im {

namespace {

const QString kNoSfu = QStringLiteral(
    "语音/视频通话需 SFU：请在服务器配置 velmorax.sfu 并运行 Velmora/sfu（与 token-secret 一致）。");
const QString kInviteFailed = QStringLiteral("发起通话失败，请稍后重试");
const QString kListNotLoaded = QStringLiteral("会话信息尚未加载，请稍后再试");

// The SFU session for the call, none when the service has none to give (a 503, an empty URL or token).
// Any other failure throws.
QCoro::Task<std::optional<webrtc::ImSfuSession>> usableSfuSession(ImRepository repository, qint64 conversationId, QString callId)
{
    auto asking = repository.getImCallSfuSession(conversationId, callId);
    std::optional<webrtc::ImSfuSession> session = co_await asking;
    // An absent session and an unusable one become the same answer, so callers have a single test
    // to make.
    if (!session || !session->isValid())
        co_return std::nullopt;
    co_return session;
}

// Must be called from inside a catch block, since it reads the exception being handled.
void logCallFailure(const char16_t *event)
{
    log::write(u"im_chat", event, {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
}

// A call the service is ready for: its SFU session, or the start that says why there is none.
struct InvitedCall
{
    std::optional<webrtc::ImSfuSession> session;
    ImChatCallStart refused;
};

// Asks for the call's SFU session, then sends `payload` as an invite to each of `targets` (no user: the
// other side of a one-to-one chat), each awaited; the first failure stops the rest (those sent stay sent).
QCoro::Task<InvitedCall> sessionAndInvites(ImRepository repository, qint64 conversationId, QString callId,
                                           json::OrderedJsonObject payload, QList<std::optional<qint64>> targets)
{
    // The session is asked for before any invite goes out, so nobody is rung for a call that has
    // no server to run on.
    std::optional<webrtc::ImSfuSession> session;
    try {
        auto asking = usableSfuSession(repository, conversationId, callId);
        session = co_await asking;
    } catch (...) {
        logCallFailure(u"call_sfu_failed");
        // This failure is only logged: the refused start is empty and brings no text, unlike the
        // two refusals below.
        co_return InvitedCall{};
    }
    if (!session)
        co_return InvitedCall{std::nullopt, {std::nullopt, kNoSfu}};
    for (const std::optional<qint64> &target : targets) {
        try {
            auto inviting = repository.postCallSignal(conversationId, callId, QStringLiteral("invite"), payload, target);
            co_await inviting;
        } catch (...) {
            logCallFailure(u"call_invite_failed");
            // The session already obtained is not returned, so the caller cannot open the call
            // after a failed invite. With targets 7 and 9 and a failure at 9, user 7 has been
            // invited all the same.
            co_return InvitedCall{std::nullopt, {std::nullopt, kInviteFailed}};
        }
    }
    co_return InvitedCall{std::move(session), {}};
}

} // namespace

ImChatCalls::ImChatCalls(const ImChatContext &chat, ImChatOutbox &outbox, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
    , m_outbox(outbox)
{
}

// Gives the list at once when it is loaded, otherwise waits up to kConversationListWait. None
// means that no list arrived in that time, which differs from an empty list.
QCoro::Task<std::optional<QList<ImConversation>>> ImChatCalls::settledConversations() const
{
    state::ProviderContainer &container = m_chat.container();
    {
        const auto current = container.read(imConversationsProvider);
        if (const QList<ImConversation> *list = current.valueOrNull())
            co_return *list;
    }
    // Not loaded yet: wait for its load, for a while.
    auto list = std::make_shared<std::optional<QList<ImConversation>>>();
    // The loader gets its inputs as parameters because a coroutine's frame keeps parameters but
    // not a lambda's captures. The result box is shared, so the loader can write to it without
    // relying on this function's frame.
    auto loading = [](state::ProviderContainer &c, std::shared_ptr<std::optional<QList<ImConversation>>> into) -> QCoro::Task<> {
        auto load = c.future(imConversationsProvider);
        *into = co_await load;
    };
    auto waiting = async::finishWithin(loading(container, list), kConversationListWait, "im_chat");
    co_await waiting;
    co_return *list;
}

// Every await is a point where the chat may have closed or this object may be gone. Members are
// therefore used again only after the guard and isOpen() have been checked, the guard first
// because m_chat belongs to this object.
QCoro::Task<ImChatCallStart> ImChatCalls::startCall(bool isVideo, ImCallMemberPicker pickMembers)
{
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        co_return ImChatCallStart{};
    const auto self = navigation::ownerGuard(this);
    const QString callId = imNewRtcCallId();
    // The chat's own title is the fallback; a title from the list replaces it below unless it is
    // blank.
    QString title = m_chat.title().trimmed();
    QString avatarUrl;

    // Whether this is a group is known only from the list: a group taken for a one-to-one chat would
    // get an invite without a target, which rings every member.
    auto settling = settledConversations();
    const std::optional<QList<ImConversation>> list = co_await settling;
    if (!self || !m_chat.isOpen())
        co_return ImChatCallStart{};
    if (!list)
        co_return ImChatCallStart{std::nullopt, kListNotLoaded};
    bool isGroup = false;
    for (const ImConversation &conversation : *list) {
        if (conversation.id != m_chat.conversationId())
            continue;
        avatarUrl = conversation.avatarUrl.trimmed();
        if (const QString known = conversation.title.trimmed(); !known.isEmpty())
            title = known;
        // Takes "group", "supergroup" and "channel", which is wider than the conversation menu's
        // idea of a group.
        isGroup = imIsMentionGroupType(conversation.type);
        break;
    }
    if (isGroup) {
        auto starting = startGroupCall(isVideo, std::move(pickMembers), callId, title, avatarUrl);
        co_return co_await starting;
    }

    // The single empty target makes one invite that names no user, which in a one-to-one chat
    // reaches the other side.
    auto inviting = sessionAndInvites(m_chat.container().read(imRepositoryProvider), m_chat.conversationId(), callId,
                                      imCallInvitePayload(isVideo, false, 0), {std::nullopt});
    const InvitedCall invited = co_await inviting;
    if (!invited.session)
        co_return invited.refused;
    if (!self || !m_chat.isOpen())
        co_return ImChatCallStart{};
    co_return ImChatCallStart{
        imRtcOneToOneCallerRouteArgs(m_chat.conversationId(), title, avatarUrl, isVideo, callId, *invited.session), QString()};
}

// Runs in a fixed order: pick members, get the session and invite them, post the card, return the
// route. Each step depends on the one before, and a stop part way leaves earlier invites and a
// posted card in place.
QCoro::Task<ImChatCallStart> ImChatCalls::startGroupCall(bool isVideo, ImCallMemberPicker pickMembers, QString callId,
                                                           QString title, QString avatarUrl)
{
    const auto self = navigation::ownerGuard(this);
    // A missing user id becomes 0, so the one test below covers both "not signed in" and an
    // unusable id.
    const qint64 me = imSignedInUserId(m_chat.container()).value_or(0);
    if (me < 1)
        co_return ImChatCallStart{std::nullopt, QStringLiteral("请先登录后再发起群通话")};
    std::optional<QList<qint64>> chosen;
    if (pickMembers) {
        auto picking = pickMembers(m_chat.conversationId(), me);
        chosen = co_await picking;
    }
    // A missing picker, a closed one and an empty choice all end here quietly, before anything has
    // been sent.
    if (!self || !m_chat.isOpen() || !chosen || chosen->isEmpty())
        co_return ImChatCallStart{};

    // One invite per member.
    QList<std::optional<qint64>> targets(chosen->begin(), chosen->end());
    auto inviting = sessionAndInvites(m_chat.container().read(imRepositoryProvider), m_chat.conversationId(), callId,
                                      imCallInvitePayload(isVideo, true, me), std::move(targets));
    const InvitedCall invited = co_await inviting;
    if (!invited.session)
        co_return invited.refused;
    if (!self || !m_chat.isOpen())
        co_return ImChatCallStart{};
    // The card carries the same call id as the invites. groupCallToJoin later reads that id from
    // the card, so a member who missed the invite can still enter this call.
    auto sending = m_outbox.dispatch(QString::fromUtf8(imGroupCallMessagePayload(callId, me, *chosen, isVideo).toJson()),
                                      QStringLiteral("group_call"));
    const bool accepted = co_await sending;
    // A refused card is told by the outbox; without the card nobody could join, so no call opens.
    if (!accepted || !self || !m_chat.isOpen())
        co_return ImChatCallStart{};
    co_return ImChatCallStart{
        imRtcGroupCallerRouteArgs(m_chat.conversationId(), title, avatarUrl, *chosen, isVideo, callId, *invited.session), QString()};
}

// Reads only the card and the chat's present state, so it answers at once. A result with neither
// call nor notice means that no conversation is open; a filled call still lacks its session, which
// joinGroupCall adds.
ImGroupCallJoin ImChatCalls::groupCallToJoin(const QString &content) const
{
    ImGroupCallJoin join;
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        return join;
    const std::optional<QJsonObject> payload = imTryParseGroupCallPayload(content);
    if (!payload) {
        join.notice = QStringLiteral("无法解析群通话记录");
        return join;
    }
    // A call_id that is missing or not a string reads as empty and is refused just like a blank
    // one.
    const QString callId = payload->value(QLatin1StringView("call_id")).toString().trimmed();
    if (callId.isEmpty()) {
        join.notice = QStringLiteral("通话记录无效");
        return join;
    }
    ImRtcCallRouteArgs call;
    call.conversationId = m_chat.conversationId();
    call.title = m_chat.title().trimmed();
    if (const std::optional<ImConversation> conversation = m_chat.listedConversation()) {
        if (const QString title = conversation->title.trimmed(); !title.isEmpty())
            call.title = title;
        call.avatarUrl = conversation->avatarUrl.trimmed();
    }
    call.isGroup = true;
    call.invitedUserIds = imMergedIdsForGroupCallRecord(*payload);
    // Only a JSON true makes it a video call; a missing value, 1 or "true" joins as voice.
    call.isVideo = payload->value(QLatin1StringView("is_video")) == QJsonValue(true);
    call.isCaller = false;
    call.callId = callId;
    join.call = std::move(call);
    return join;
}

// The arguments are taken by value so that they live in the coroutine across the await. This
// object is used only before the await, so no owner guard is needed here.
QCoro::Task<ImGroupCallJoin> ImChatCalls::joinGroupCall(ImRtcCallRouteArgs call)
{
    const ImRepository repository = m_chat.container().read(imRepositoryProvider);
    std::optional<webrtc::ImSfuSession> session;
    try {
        auto asking = repository.getImCallSfuSession(call.conversationId, call.callId);
        session = co_await asking;
    } catch (...) {
        log::write(u"im_chat", u"group_call_join_failed", {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
        // A request that throws is reported as a network problem, while an answer without a usable
        // session is reported below as a call that has ended or cannot be reached.
        co_return ImGroupCallJoin{std::nullopt, QStringLiteral("网络异常，请稍后重试")};
    }
    if (!session || !session->isValid())
        co_return ImGroupCallJoin{std::nullopt, QStringLiteral("无法加入：通话已结束或暂时无法连接")};
    call.sfuSession = *session;
    co_return ImGroupCallJoin{std::move(call), QString()};
}

} // namespace velmora::im
