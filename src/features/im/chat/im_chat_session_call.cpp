// Starting a call from the conversation: ImChatSession prepares what the call page needs (a new call
// id, an SFU session, the invite signals and, for a group, the group call message) and gives the
// route's arguments; the page opens "/im/rtc-call" with them while it is still shown.

#include "features/im/chat/im_chat_session.h"

#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/composer_input_rules.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/calls/group_call_content.h"
#include "features/im/calls/im_call_invite_payload.h"
#include "features/im/calls/im_rtc_call_route_builders.h"
#include "features/im/data/im_repository.h"

#include "core/async/finish_within.h"
#include "core/log/log.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

namespace velmora::im {

namespace {

const QString kNoSfu = QStringLiteral(
    "语音/视频通话需 SFU：请在服务器配置 velmorax.sfu 并运行 Velmora/sfu（与 token-secret 一致）。");
const QString kInviteFailed = QStringLiteral("发起通话失败，请稍后重试");
const QString kListNotLoaded = QStringLiteral("会话信息尚未加载，请稍后再试");

// The SFU session for the call, none when the service has none to give (a 503, an empty URL or token).
// Any other failure throws.
QCoro::Task<std::optional<ImSfuSession>> usableSfuSession(ImRepository repository, qint64 conversationId, QString callId)
{
    auto asking = repository.getImCallSfuSession(conversationId, callId);
    std::optional<ImSfuSession> session = co_await asking;
    if (!session || !session->isValid())
        co_return std::nullopt;
    co_return session;
}

void logCallFailure(const char16_t *event)
{
    log::write(u"im_chat", event, {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
}

// A call the service is ready for: its SFU session, or the start that says why there is none.
struct InvitedCall
{
    std::optional<ImSfuSession> session;
    ImChatCallStart refused;
};

// Asks for the call's SFU session, then sends `payload` as an invite to each of `targets` (no user: the
// other side of a one-to-one chat), each awaited; the first failure stops the rest (those sent stay sent).
QCoro::Task<InvitedCall> sessionAndInvites(ImRepository repository, qint64 conversationId, QString callId,
                                           json::OrderedJsonObject payload, QList<std::optional<qint64>> targets)
{
    std::optional<ImSfuSession> session;
    try {
        auto asking = usableSfuSession(repository, conversationId, callId);
        session = co_await asking;
    } catch (...) {
        logCallFailure(u"call_sfu_failed");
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
            co_return InvitedCall{std::nullopt, {std::nullopt, kInviteFailed}};
        }
    }
    co_return InvitedCall{std::move(session), {}};
}

} // namespace

QCoro::Task<std::optional<QList<ImConversation>>> ImChatSession::settledConversations() const
{
    state::ProviderContainer &container = m_container;
    {
        const auto current = container.read(imConversationsProvider);
        if (const QList<ImConversation> *list = current.valueOrNull())
            co_return *list;
    }
    // Not loaded yet: wait for its load, for a while.
    auto list = std::make_shared<std::optional<QList<ImConversation>>>();
    auto loading = [](state::ProviderContainer &c, std::shared_ptr<std::optional<QList<ImConversation>>> into) -> QCoro::Task<> {
        auto load = c.future(imConversationsProvider);
        *into = co_await load;
    };
    auto waiting = async::finishWithin(loading(container, list), kConversationListWait, "im_chat");
    co_await waiting;
    co_return *list;
}

QCoro::Task<ImChatCallStart> ImChatSession::startCall(bool isVideo, ImCallMemberPicker pickMembers)
{
    if (m_conversationId < 1 || !isOpen())
        co_return ImChatCallStart{};
    QPointer<ImChatSession> self(this);
    const QString callId = imNewRtcCallId();
    QString title = m_title.trimmed();
    QString avatarUrl;

    // Whether this is a group is known only from the list: a group taken for a one-to-one chat would
    // get an invite without a target, which rings every member.
    auto settling = settledConversations();
    const std::optional<QList<ImConversation>> list = co_await settling;
    if (!self || !isOpen())
        co_return ImChatCallStart{};
    if (!list)
        co_return ImChatCallStart{std::nullopt, kListNotLoaded};
    bool isGroup = false;
    for (const ImConversation &conversation : *list) {
        if (conversation.id != m_conversationId)
            continue;
        avatarUrl = conversation.avatarUrl.trimmed();
        if (const QString known = conversation.title.trimmed(); !known.isEmpty())
            title = known;
        isGroup = imIsMentionGroupType(conversation.type);
        break;
    }
    if (isGroup) {
        auto starting = startGroupCall(isVideo, std::move(pickMembers), callId, title, avatarUrl);
        co_return co_await starting;
    }

    auto inviting = sessionAndInvites(m_container.read(imRepositoryProvider), m_conversationId, callId,
                                      imCallInvitePayload(isVideo, false, 0), {std::nullopt});
    const InvitedCall invited = co_await inviting;
    if (!invited.session)
        co_return invited.refused;
    if (!self || !isOpen())
        co_return ImChatCallStart{};
    co_return ImChatCallStart{
        imRtcOneToOneCallerRouteArgs(m_conversationId, title, avatarUrl, isVideo, callId, *invited.session), QString()};
}

QCoro::Task<ImChatCallStart> ImChatSession::startGroupCall(bool isVideo, ImCallMemberPicker pickMembers, QString callId,
                                                           QString title, QString avatarUrl)
{
    QPointer<ImChatSession> self(this);
    const qint64 me = imSignedInUserId(m_container).value_or(0);
    if (me < 1)
        co_return ImChatCallStart{std::nullopt, QStringLiteral("请先登录后再发起群通话")};
    std::optional<QList<qint64>> chosen;
    if (pickMembers) {
        auto picking = pickMembers(m_conversationId, me);
        chosen = co_await picking;
    }
    if (!self || !isOpen() || !chosen || chosen->isEmpty())
        co_return ImChatCallStart{};

    // One invite per member.
    QList<std::optional<qint64>> targets(chosen->begin(), chosen->end());
    auto inviting = sessionAndInvites(m_container.read(imRepositoryProvider), m_conversationId, callId,
                                      imCallInvitePayload(isVideo, true, me), std::move(targets));
    const InvitedCall invited = co_await inviting;
    if (!invited.session)
        co_return invited.refused;
    if (!self || !isOpen())
        co_return ImChatCallStart{};
    auto sending = m_outbox->dispatch(QString::fromUtf8(imGroupCallMessagePayload(callId, me, *chosen, isVideo).toJson()),
                                      QStringLiteral("group_call"));
    const bool accepted = co_await sending;
    // A refused card is told by the outbox; without the card nobody could join, so no call opens.
    if (!accepted || !self || !isOpen())
        co_return ImChatCallStart{};
    co_return ImChatCallStart{
        imRtcGroupCallerRouteArgs(m_conversationId, title, avatarUrl, *chosen, isVideo, callId, *invited.session), QString()};
}

} // namespace velmora::im
