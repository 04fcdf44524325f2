/*
 * Joins the parts of one open chat, such as timeline, draft, read marks and uploads, into the
 * single state the screen draws. Changes in the parts and in the followed providers end in
 * refresh, mostly through scheduleRefresh, which gathers a burst into one run. refresh reads the
 * inputs, has the timeline build its entries, fills a new ImChatPageState and emits changed. open
 * has to come before any of this has an effect, and close ends it for good: a closed session does
 * not open again.
 */
#include "features/im/chat/im_chat_session.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_peer_presence.h"
#include "features/im/application/im_state_providers.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/network/api_client.h"

#include <QPointer>

namespace velmora::im {

// What a refresh reads from the providers besides the timeline.
struct ImChatSession::Inputs
{
    std::optional<ImConversation> conversation;
    std::optional<qint64> myUserId;
    std::optional<QList<ImFriend>> friends;
    std::optional<QList<ImGroupMember>> members;
};

// The parts are built from m_chat, and several from m_timeline or its outbox. Members are
// initialised in the order of their declaration, so those two have to be declared before the parts
// that use them.
ImChatSession::ImChatSession(state::ProviderContainer &container, QString conversationIdText, QString title,
                             std::optional<qint64> anchor, QObject *parent)
    : QObject(parent)
    , m_chat(container, std::move(conversationIdText), std::move(title), anchor)
    , m_timeline(std::make_unique<ImChatTimeline>(m_chat))
    , m_readMarks(std::make_unique<ImChatReadMarks>(m_chat))
    , m_draft(std::make_unique<ImChatDraft>(m_chat))
    , m_messages(std::make_unique<ImChatMessageOperations>(m_chat, *m_timeline))
    , m_menu(std::make_unique<ImChatMenuOperations>(m_chat, *m_timeline))
    , m_calls(std::make_unique<ImChatCalls>(m_chat, *m_timeline->outbox()))
    , m_uploads(std::make_unique<ImChatUploads>(m_chat, *m_timeline->outbox()))
    , m_scope(container)
{
    connect(m_timeline.get(), &ImChatTimeline::changed, this, &ImChatSession::scheduleRefresh);
    // A cleared timeline is redrawn at once and not after the current turn, unlike the other
    // changes.
    connect(m_timeline.get(), &ImChatTimeline::cleared, this, &ImChatSession::refresh);
    connect(m_draft.get(), &ImChatDraft::changed, this, &ImChatSession::scheduleRefresh);
}

ImChatSession::~ImChatSession()
{
    close();
}

// Runs once; a second call, or one after close, does nothing. The providers are followed before
// the timeline opens, and refresh comes last so that the first view is built from parts that are
// already open.
void ImChatSession::open()
{
    if (m_chat.wasOpened() || m_chat.isClosed())
        return;
    m_chat.open();
    follow();
    if (m_chat.hasConversation())
        m_chat.container().read(imOpenChatsProvider)->add(this);
    m_timeline->open();
    m_readMarks->open();
    refresh();
}

// Marks the chat closed first, which also makes a repeated call return. The session leaves
// imOpenChatsProvider only under the conditions in which open added it.
void ImChatSession::close()
{
    if (m_chat.isClosed())
        return;
    m_chat.close();
    m_uploads->close();
    m_timeline->close();
    m_scope.clear();
    if (m_chat.wasOpened() && m_chat.hasConversation())
        m_chat.container().read(imOpenChatsProvider)->remove(this);
    // Still takes effect on a closed chat, because setOnTop turns away closed chats only when they
    // ask to be on top.
    setOnTop(false);
}

void ImChatSession::follow()
{
    // Each change only asks for one refresh after the current turn, which reads the values then: a
    // burst of changes costs one refresh and holds no copy of what changed.
    const auto changed = [this](const auto &) { scheduleRefresh(); };
    m_scope.listen(imConversationsProvider, changed);
    m_scope.listen(imPeerPresenceProvider, changed);
    m_scope.listen(auth::authProfileProvider, changed);
    m_scope.listen(imFriendsProvider, changed);
}

// Called from refresh once the conversation turns out to be a group, which may be known only some
// time after open. The flag keeps later refreshes from listening again and lets read fetch the
// group's details.
void ImChatSession::followGroup()
{
    // Group members name the authors of quotes and the mentioned.
    if (m_groupFollowed)
        return;
    m_groupFollowed = true;
    m_scope.listen(imGroupDetailProvider(m_chat.conversationId()), [this](const auto &) { scheduleRefresh(); });
}

void ImChatSession::scheduleRefresh()
{
    if (isOpen())
        m_refresh.request();
}

// Records whether this chat is the one in front and keeps imActiveConversationIdProvider in step.
// Without a conversation the value set is empty.
void ImChatSession::setOnTop(bool onTop)
{
    if (onTop && !isOpen())
        return;
    m_onTop = onTop;
    state::ProviderContainer &container = m_chat.container();
    const std::optional<qint64> mine = m_chat.hasConversation() ? std::optional<qint64>(m_chat.conversationId())
                                                                : std::nullopt;
    if (onTop) {
        container.set(imActiveConversationIdProvider, mine);
        return;
    }
    // Only this chat's own mark is taken back: a chat opened over this one keeps its own.
    if (m_chat.wasOpened() && container.read(imActiveConversationIdProvider) == mine)
        container.set(imActiveConversationIdProvider, std::nullopt);
}

// True means the text was taken for sending, not that it has arrived. Blank text, a send still
// under way, or a chat without a conversation or not open gives false and leaves the draft alone.
bool ImChatSession::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (m_draft->isSending() || trimmed.isEmpty() || !m_chat.hasConversation() || !isOpen())
        return false;
    // Takes the extras out of the draft before the send starts, so they belong to this message and
    // not to the next one.
    ImOutgoingExtras extras = m_draft->takeForSending(trimmed);
    async::fireAndForget(sendText(trimmed, std::move(extras)), "im_chat");
    // Shows the sending state without waiting for the scheduled refresh.
    refresh();
    return true;
}

// Takes its arguments by value, since the coroutine outlives the call in send. The session may be
// gone or closed after the wait, so that is checked before the draft is touched.
QCoro::Task<> ImChatSession::sendText(QString text, ImOutgoingExtras extras)
{
    const auto self = navigation::ownerGuard(this);
    auto sending = m_timeline->outbox()->dispatch(std::move(text), QStringLiteral("text"), std::move(extras));
    co_await sending;
    if (!self || !self->isOpen())
        co_return;
    // At once: the composer takes input again as soon as the send has ended.
    m_draft->sendEnded();
    refresh();
}

void ImChatSession::reloadMessages()
{
    m_timeline->reload();
}

void ImChatSession::incomingMessage()
{
    if (!isOpen())
        return;
    m_timeline->reload();
    m_readMarks->messageArrived();
}

void ImChatSession::ownMessage(const QString &clientMsgId)
{
    if (!isOpen())
        return;
    // This chat's own send loads the page itself once the service has taken the message.
    if (!clientMsgId.isEmpty() && m_timeline->sentHere(clientMsgId))
        return;
    m_timeline->reload();
}

void ImChatSession::readByOtherMember(qint64 readThroughMsgId)
{
    if (!isOpen())
        return;
    // Only the read label shows what others have read: the row of my newest confirmed message.
    const ImChatEntries &rows = m_view.timeline;
    if (!rows.readLabelIndex)
        return;
    const qint64 labelled = rows.entries.at(*rows.readLabelIndex).id.value_or(0);
    // With the label on message 50 and the peer's known position at 40, a report of 60 reloads,
    // while one of 45 does not reach the label. If the known position is already 55, nothing
    // changes. A report without a usable position (0 or less) reloads to be sure.
    const bool moves = readThroughMsgId <= 0
                       || (m_view.peerReadThroughId < labelled && labelled <= readThroughMsgId);
    if (moves)
        m_timeline->reload();
}

void ImChatSession::reconnected()
{
    if (!isOpen())
        return;
    // What was sent while the socket was away: load, and send the failed entries now.
    m_timeline->reload();
    m_timeline->retrySoon();
}

// Works from m_view and not from fresh inputs, so its answer matches the state last stored by
// refresh.
QString ImChatSession::quoteAuthorLabel(qint64 senderId) const
{
    return imQuoteAuthorLabel(m_view.conversation, m_chat.conversationId(), m_view.myUserId, senderId, m_view.members);
}

ImChatSession::Inputs ImChatSession::read() const
{
    state::ProviderContainer &container = m_chat.container();
    Inputs in;
    in.conversation = m_chat.listedConversation();
    const auto profile = container.read(auth::authProfileProvider);
    // Two levels are checked: whether the profile has loaded, and whether the loaded value holds a
    // profile at all.
    if (profile.hasValue() && profile.value()->has_value())
        in.myUserId = profile.value()->value().id;
    in.friends = container.read(imFriendsProvider).value();
    // Group details are read only once followGroup has run, so a direct chat does not ask for
    // them.
    if (m_groupFollowed) {
        const auto detail = container.read(imGroupDetailProvider(m_chat.conversationId()));
        if (const auto *loaded = detail.valueOrNull(); loaded && loaded->has_value())
            in.members = (*loaded)->members;
    }
    return in;
}

// Rebuilds the whole view from current values. It is filled in a local and then moved into m_view,
// so listeners of changed find a complete state.
void ImChatSession::refresh()
{
    if (!isOpen())
        return;
    const Inputs in = read();
    const bool conversation = m_chat.hasConversation();
    // The inputs were read before this call, so the refresh that discovers the group still has no
    // members; later ones include them.
    if (conversation && in.conversation && in.conversation->isGroupConversation())
        followGroup();
    ImChatTimelineBuild timeline = m_timeline->build(in.myUserId, in.conversation);

    ImChatPageState view;
    view.timeline = std::move(timeline.entries);
    // The peer is worked out from the loaded items as well as the conversation, so it comes after
    // build. Title and presence both depend on it.
    const std::optional<qint64> peer = imEffectiveDirectPeerUserId(in.conversation, timeline.items, in.myUserId);
    view.title = imChatDisplayTitle(in.conversation, peer, in.friends, m_chat.title());
    view.presence = imChatPresenceSubtitle(in.conversation, m_chat.conversationId(), m_chat.conversationIdText(), peer,
                                           m_chat.container().read(imPeerPresenceProvider));
    view.conversation = in.conversation;
    view.myUserId = in.myUserId;
    view.peerReadThroughId = timeline.peerReadThroughId;
    view.members = in.members;
    // The error takes the place of the messages, so it needs a failed load and nothing at all to
    // show; with any item or entry present the rows stay.
    view.showLoadError = conversation && timeline.failed && timeline.items.isEmpty() && view.timeline.entries.isEmpty();
    view.sending = m_draft->isSending();
    view.composerHint = imChatComposerHint(view.sending, in.conversation);
    if (const std::optional<qint64> &anchor = m_chat.anchor())
        view.anchorKey = QStringLiteral("id_%1").arg(*anchor);
    view.mediaBaseUrl = m_chat.container().read(network::httpClientOptionsProvider).baseUrl;
    m_view = std::move(view);
    // Filled in after the move because quoteAuthorLabel reads conversation, own id and members
    // from m_view; earlier it would name the author from the previous state.
    if (const std::optional<ImReplyComposerDraft> &quote = m_draft->replyDraft())
        m_view.quote = std::pair(quoteAuthorLabel(quote->senderId), quote->excerpt);
    Q_EMIT changed();
}

} // namespace velmora::im
