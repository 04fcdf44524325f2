#include "features/im/chat/im_chat_session.h"

#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/group_call_record.h"
#include "features/im/chat/im_chat_voice_hold.h"
#include "features/im/chat/time_separators.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/calls/group_call_content.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_peer_presence.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/async/coalesced_runner.h"
#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_failure.h"
#include "core/network/http_request_error.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace velmora::im {

// What a refresh works from: the providers' current values.
struct ImChatSession::Inputs
{
    std::optional<ImConversation> conversation;
    std::optional<qint64> myUserId;
    QList<ImMessage> items;         // the loaded page's; empty without one
    qint64 peerReadThroughId = 0;
    bool pageLoaded = false;        // the followed load has succeeded
    bool messagesFailed = false;    // the followed load's last outcome is a failure
    std::optional<QList<ImFriend>> friends;
    std::optional<QList<ImGroupMember>> members;
};

ImChatSession::ImChatSession(state::ProviderContainer &container, QString conversationIdText, QString title,
                             std::optional<qint64> anchor, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_conversationIdText(std::move(conversationIdText))
    , m_title(std::move(title))
    , m_anchor(anchor && *anchor >= 1 ? anchor : std::nullopt)
    , m_conversationId(imChatConversationIdFromText(m_conversationIdText))
    , m_outbox(new ImChatOutbox(container, m_conversationId, this))
    , m_voiceHold(new ImChatVoiceHold(
          container, [this](QString path, double seconds) { return sendVoiceRecording(std::move(path), seconds); }, this))
    , m_scope(container)
{
    QPointer<ImChatSession> self(this);
    m_reloads = new async::CoalescedRunner(
        [self]() -> QCoro::Task<> {
            // Until the load has ended: events meanwhile make one more load after it.
            if (!self || !self->isOpen())
                co_return;
            auto loading = self->refreshMessages();
            co_await loading;
        },
        kReloadSpacing, "im_chat", this);
    m_readMarks = new async::CoalescedRunner(
        [self]() -> QCoro::Task<> {
            if (!self || !self->isOpen())
                co_return;
            auto marking = self->markReadNow();
            co_await marking;
        },
        kReadMarkSpacing, "im_chat", this);

    connect(m_outbox, &ImChatOutbox::changed, this, [this] {
        // Every entry this chat's outbox has held is a message this chat sends itself.
        for (const ImPendingLocal &entry : m_outbox->entries())
            m_sentHere.insert(entry.clientMsgId);
        scheduleRefresh();
    });
    connect(m_outbox, &ImChatOutbox::accepted, this, [this](const ImPendingLocal &entry) {
        m_accepted.append(entry);
        imReloadConversationList(m_container);
        async::fireAndForget(loadAfterAcceptance(entry.clientMsgId), "im_chat");
    });
    connect(m_outbox, &ImChatOutbox::sendFailed, this, &ImChatSession::sendFailed);
}

ImChatSession::~ImChatSession()
{
    close();
}

void ImChatSession::open()
{
    if (m_open)
        return;
    m_open = true;
    follow();
    if (m_conversationId >= 1) {
        m_container.read(imOpenChatsProvider)->add(this);
        loadLocalNow();
        // What arrived while the chat was closed is marked read once the chat is being read.
        m_unreadWhileAway = true;
        m_outbox->startAutoRetry();
    }
    refresh();
}

void ImChatSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_voiceHold->dispose();
    m_outbox->close();
    m_scope.clear();
    if (m_open && m_conversationId >= 1)
        m_container.read(imOpenChatsProvider)->remove(this);
    setOnTop(false);
}

void ImChatSession::follow()
{
    // Each change only asks for one refresh after the current turn, which reads the values then: a
    // burst of changes costs one refresh and holds no copy of what changed.
    const auto changed = [this](const auto &) { scheduleRefresh(); };
    m_scope.listen(imConversationsProvider, changed);
    m_scope.listen(imPeerPresenceProvider, changed);
    if (m_conversationId >= 1) {
        if (m_anchor)
            m_scope.listen(imMessagesAnchorProvider(anchorFamilyKey()), changed);
        else
            m_scope.listen(imMessagesProvider(m_conversationId), changed);
    }
    m_scope.listen(auth::authProfileProvider, changed);
    m_scope.listen(imFriendsProvider, changed);
}

void ImChatSession::followGroup()
{
    // Group members name the authors of quotes and the mentioned.
    if (m_groupFollowed)
        return;
    m_groupFollowed = true;
    m_scope.listen(imGroupDetailProvider(m_conversationId), [this](const auto &) { scheduleRefresh(); });
}

void ImChatSession::scheduleRefresh()
{
    if (m_refreshQueued || !isOpen())
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, &ImChatSession::refresh);
}

QString ImChatSession::anchorFamilyKey() const
{
    return QStringLiteral("%1:%2").arg(m_conversationId).arg(m_anchor.value_or(0));
}

void ImChatSession::invalidateMessages()
{
    if (m_conversationId < 1)
        return;
    m_container.invalidate(imMessagesProvider(m_conversationId));
    if (m_anchor)
        m_container.invalidate(imMessagesAnchorProvider(anchorFamilyKey()));
}

void ImChatSession::loadLocalNow()
{
    // The cache and the outbox show at once when the user is known; they load whatever the read mark
    // does, so a failing read mark never hides (and a next send never overwrites) the outbox.
    if (auto store = imSignedInReplayStore(m_container)) {
        m_replay = store->load(m_conversationId);
        completeLongReplayMessages(*store);
        m_outbox->restore(store->loadPending(m_conversationId));
    } else {
        async::fireAndForget(loadLocal(), "im_chat");
    }
}

QCoro::Task<> ImChatSession::loadLocal()
{
    QPointer<ImChatSession> self(this);
    auto settled = imSettledReplayStore(m_container);
    const std::optional<ImReplayStore> store = co_await settled;
    if (!self || !self->isOpen() || !store)
        co_return;
    m_replay = store->load(m_conversationId);
    completeLongReplayMessages(*store);
    // Entries sent while the store was awaited stay after the stored ones.
    QList<ImPendingLocal> entries = store->loadPending(m_conversationId);
    for (const ImPendingLocal &entry : m_outbox->entries()) {
        const bool stored = std::any_of(entries.cbegin(), entries.cend(),
                                        [&entry](const ImPendingLocal &other) { return other.clientMsgId == entry.clientMsgId; });
        if (!stored)
            entries.append(entry);
    }
    m_outbox->restore(std::move(entries));
    if (m_pageLoadedOnce && m_outbox->reviveInterrupted())
        async::fireAndForget(m_outbox->autoRetryFailed(), "im_chat");
    scheduleRefresh();
}

void ImChatSession::completeLongReplayMessages(const ImReplayStore &store)
{
    if (std::any_of(m_replay.cbegin(), m_replay.cend(), &ImReplayStore::mayBeCut))
        async::fireAndForget(loadLongReplayMessages(store), "im_chat");
}

QCoro::Task<> ImChatSession::loadLongReplayMessages(ImReplayStore store)
{
    // The cache shows the start of a long text at once; its whole text, read on a worker, replaces it
    // for copying (the service's page, when it comes first, has it already).
    QPointer<ImChatSession> self(this);
    auto loading = store.loadLongMessages(m_conversationId);
    const QList<ImMessage> whole = co_await std::move(loading);
    if (!self || !self->isOpen() || whole.isEmpty())
        co_return;
    for (ImMessage &cached : m_replay) {
        if (!ImReplayStore::mayBeCut(cached))
            continue;
        const auto found = std::find_if(whole.cbegin(), whole.cend(), [&cached](const ImMessage &message) {
            return message.id == cached.id && message.clientMsgId == cached.clientMsgId
                   && message.createdAt == cached.createdAt && message.content.size() > cached.content.size()
                   && message.content.startsWith(cached.content);
        });
        if (found != whole.cend())
            cached.content = found->content;
    }
    scheduleRefresh();
}

QCoro::Task<> ImChatSession::markReadNow()
{
    QPointer<ImChatSession> self(this);
    const ImRepository repository = m_container.read(imRepositoryProvider);
    state::ProviderContainer &container = m_container;
    // The list did not count what arrived while the chat was on top; it counts what arrived while the
    // chat lay behind another window only when a reload came meanwhile, so only then is it read again.
    const bool afterAway = std::exchange(m_unreadWhileAway, false);
    bool failed = false;
    try {
        auto read = repository.markConversationRead(m_conversationId);
        co_await read;
    } catch (const std::exception &error) {
        log::write(u"im_chat", u"read_mark_failed", {{QStringLiteral("error"), error.what()}});
        failed = true;
    }
    if (self && self->isOpen() && (afterAway || failed))
        imReloadConversationList(container);
}

void ImChatSession::setOnTop(bool onTop)
{
    if (onTop && !isOpen())
        return;
    m_onTop = onTop;
    const std::optional<qint64> mine = m_conversationId >= 1 ? std::optional<qint64>(m_conversationId) : std::nullopt;
    if (onTop) {
        m_container.set(imActiveConversationIdProvider, mine);
        return;
    }
    // Only this chat's own mark is taken back: a chat opened over this one keeps its own.
    if (m_open && m_container.read(imActiveConversationIdProvider) == mine)
        m_container.set(imActiveConversationIdProvider, std::nullopt);
}

void ImChatSession::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading && isOpen();
    if (m_reading && m_unreadWhileAway && m_conversationId >= 1)
        m_readMarks->request();
}

void ImChatSession::reloadMessages()
{
    if (isOpen())
        m_reloads->request();
}

void ImChatSession::incomingMessage()
{
    if (!isOpen())
        return;
    m_reloads->request();
    // A message that arrives while the window is minimised or behind another one is not read yet.
    if (m_reading)
        m_readMarks->request();
    else
        m_unreadWhileAway = true;
}

void ImChatSession::ownMessage(const QString &clientMsgId)
{
    if (!isOpen())
        return;
    // This chat's own send loads the page itself once the service has taken the message.
    if (!clientMsgId.isEmpty() && m_sentHere.contains(clientMsgId))
        return;
    m_reloads->request();
}

void ImChatSession::readByOtherMember(qint64 readThroughMsgId)
{
    if (!isOpen())
        return;
    // Only the read label shows what others have read: the row of my newest confirmed message.
    const ImChatRows &rows = m_view.rows;
    if (!rows.readLabelIndex)
        return;
    const qint64 labelled = rows.lines.at(*rows.readLabelIndex).id.value_or(0);
    const bool moves = readThroughMsgId <= 0
                       || (m_view.peerReadThroughId < labelled && labelled <= readThroughMsgId);
    if (moves)
        m_reloads->request();
}

void ImChatSession::reconnected()
{
    if (!isOpen())
        return;
    // What was sent while the socket was away: load, and send the failed entries now.
    m_reloads->request();
    startRetryPassSoon();
}

void ImChatSession::startRetryPassSoon()
{
    QPointer<ImChatSession> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isOpen())
            async::fireAndForget(self->m_outbox->autoRetryFailed(), "im_chat");
    });
}

QString ImChatSession::quoteAuthorLabel(qint64 senderId) const
{
    return imQuoteAuthorLabel(m_view.conversation, m_conversationId, m_view.myUserId, senderId, m_view.members);
}

int ImChatSession::readMarksStarted() const
{
    return m_readMarks->runs();
}

int ImChatSession::reloadsStarted() const
{
    return m_reloads->runs();
}

QCoro::Task<> ImChatSession::loadAfterAcceptance(QString clientMsgId)
{
    QPointer<ImChatSession> self(this);
    auto loading = refreshMessages();
    co_await loading;
    // The page confirms the message in the refresh after its load; a window around an anchor need not
    // hold it (the message lies past the window's end), so there it leaves with the window's load.
    if (!self || !self->isOpen() || !m_anchor)
        co_return;
    m_accepted.removeIf([&clientMsgId](const ImPendingLocal &entry) { return entry.clientMsgId == clientMsgId; });
    scheduleRefresh();
}

QList<ImPendingLocal> ImChatSession::shownEntries() const
{
    QList<ImPendingLocal> entries = m_accepted + m_outbox->entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ImPendingLocal &a, const ImPendingLocal &b) { return a.createdAt < b.createdAt; });
    return entries;
}

void ImChatSession::keepUnconfirmed(const QList<ImPendingLocal> &remaining)
{
    QSet<QString> kept;
    for (const ImPendingLocal &entry : remaining)
        kept.insert(entry.clientMsgId);
    const auto confirmed = [&kept](const ImPendingLocal &entry) { return !kept.contains(entry.clientMsgId); };
    m_accepted.removeIf(confirmed);
    QList<ImPendingLocal> outbox = m_outbox->entries();
    if (outbox.removeIf(confirmed) > 0)
        m_outbox->replaceAfterConfirmation(std::move(outbox));
}

QCoro::Task<> ImChatSession::refreshMessages()
{
    if (m_conversationId < 1)
        co_return;
    state::ProviderContainer &container = m_container;
    try {
        if (m_anchor) {
            const auto &provider = imMessagesAnchorProvider(anchorFamilyKey());
            container.invalidate(provider);
            auto load = container.future(provider);
            co_await load;
        } else {
            const auto &provider = imMessagesProvider(m_conversationId);
            container.invalidate(provider);
            auto load = container.future(provider);
            co_await load;
        }
    } catch (...) {
        // The failure shows through the followed value.
    }
}

QList<ImMessageAction> ImChatSession::actionsFor(const ImChatLine &row) const
{
    if (!isOpen())
        return {};
    return imMessageActionsFor(row, row.isMine, row.contentType.value_or(QStringLiteral("text")));
}

void ImChatSession::quote(const ImChatLine &row)
{
    const qint64 id = row.id.value_or(0);
    if (id < 1 || !isOpen())
        return;
    const QString type = row.contentType.value_or(QStringLiteral("text")).toLower();
    setReplyDraft(ImReplyComposerDraft{id, row.senderId.value_or(0), type, imQuoteExcerptForDraft(row, type)});
}

QCoro::Task<QString> ImChatSession::resend(ImChatLine row)
{
    auto sending = m_outbox->retry(std::move(row));
    const bool sent = co_await sending;
    co_return sent ? QString() : QStringLiteral("发送失败，请重试");
}

QCoro::Task<QString> ImChatSession::recall(qint64 messageId)
{
    const QString failed = QStringLiteral("撤回失败（可能超时）");
    if (messageId < 1 || m_conversationId < 1 || !isOpen())
        co_return failed;
    QPointer<ImChatSession> self(this);
    state::ProviderContainer &container = m_container;
    const ImRepository repository = container.read(imRepositoryProvider);
    try {
        auto recalling = repository.recallMessage(messageId);
        co_await recalling;
    } catch (...) {
        // The service decides how long a message may be recalled; any refusal reads the same.
        log::write(u"im_chat", u"recall_failed", {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
        co_return failed;
    }
    if (self && self->isOpen())
        self->invalidateMessages();
    scheduleInvalidateImConversations(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    co_return QStringLiteral("消息已撤回");
}

ImForwardTargets ImChatSession::forwardTargets() const
{
    ImForwardTargets targets;
    const auto conversations = m_container.read(imConversationsProvider);
    const QList<ImConversation> *list = conversations.valueOrNull();
    if (!list) {
        targets.notice = QStringLiteral("正在加载会话列表，请稍后再试");
        return targets;
    }
    for (const ImConversation &conversation : *list) {
        if (conversation.id != m_conversationId)
            targets.conversations.append(conversation);
    }
    if (targets.conversations.isEmpty())
        targets.notice = QStringLiteral("没有可转发的其它会话");
    return targets;
}

QCoro::Task<QString> ImChatSession::forward(qint64 targetConversationId, qint64 messageId)
{
    const QString failed = QStringLiteral("转发失败：");
    if (messageId < 1 || m_conversationId < 1 || targetConversationId < 1 || !isOpen())
        co_return failed + QStringLiteral("无效的会话或消息");
    state::ProviderContainer &container = m_container;
    const ImRepository repository = container.read(imRepositoryProvider);
    try {
        auto forwarding = repository.forwardMessages(m_conversationId, {messageId}, targetConversationId);
        co_await forwarding;
    } catch (...) {
        const QString reason = kit::actionFailureReason(std::current_exception());
        log::write(u"im_chat", u"forward_failed", {{QStringLiteral("error"), reason}});
        co_return failed + reason;
    }
    // The session may have closed meanwhile; the container outlives it.
    scheduleInvalidateImConversations(container, [targetConversationId](state::ProviderContainer &c) {
        c.invalidate(imMessagesProvider(targetConversationId));
        imReloadConversationList(c);
    });
    co_return QStringLiteral("已转发");
}

bool ImChatSession::wantsMentionPicker(const QString &text, qsizetype selectionStart, qsizetype selectionEnd) const
{
    if (m_mentionPickerOpen || m_sending || !isOpen() || m_conversationId < 1)
        return false;
    if (!m_view.conversation || !imIsMentionGroupType(m_view.conversation->type) || !m_view.myUserId)
        return false;
    return imCaretTriggersMention(text, selectionStart, selectionEnd);
}

ImComposerEdit ImChatSession::applyMentionPickerResult(const QString &text, const ImMentionPickerResult &result)
{
    for (const ImMentionInsert &insert : result.inserts) {
        if (insert.userId != m_view.myUserId.value_or(0) && !m_mentionTexts.contains(insert.userId))
            m_mentionTexts.insert(insert.userId, insert.text);
    }
    return imApplyMentionPickerResult(text, m_mentions, result, m_view.myUserId.value_or(0));
}

ImGroupCallJoin ImChatSession::groupCallToJoin(const QString &content) const
{
    ImGroupCallJoin join;
    if (m_conversationId < 1 || !isOpen())
        return join;
    const std::optional<QJsonObject> payload = imTryParseGroupCallPayload(content);
    if (!payload) {
        join.notice = QStringLiteral("无法解析群通话记录");
        return join;
    }
    const QString callId = payload->value(QLatin1StringView("call_id")).toString().trimmed();
    if (callId.isEmpty()) {
        join.notice = QStringLiteral("通话记录无效");
        return join;
    }
    ImRtcCallRouteArgs call;
    call.conversationId = m_conversationId;
    call.title = m_title.trimmed();
    if (m_view.conversation) {
        if (const QString title = m_view.conversation->title.trimmed(); !title.isEmpty())
            call.title = title;
        call.avatarUrl = m_view.conversation->avatarUrl.trimmed();
    }
    call.isGroup = true;
    call.invitedUserIds = imMergedIdsForGroupCallRecord(*payload);
    call.isVideo = payload->value(QLatin1StringView("is_video")) == QJsonValue(true);
    call.isCaller = false;
    call.callId = callId;
    join.call = std::move(call);
    return join;
}

QCoro::Task<ImGroupCallJoin> ImChatSession::joinGroupCall(ImRtcCallRouteArgs call)
{
    const ImRepository repository = m_container.read(imRepositoryProvider);
    std::optional<ImSfuSession> session;
    try {
        auto asking = repository.getImCallSfuSession(call.conversationId, call.callId);
        session = co_await asking;
    } catch (...) {
        log::write(u"im_chat", u"group_call_join_failed", {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
        co_return ImGroupCallJoin{std::nullopt, QStringLiteral("网络异常，请稍后重试")};
    }
    if (!session || !session->isValid())
        co_return ImGroupCallJoin{std::nullopt, QStringLiteral("无法加入：通话已结束或暂时无法连接")};
    call.sfuSession = *session;
    co_return ImGroupCallJoin{std::move(call), QString()};
}

void ImChatSession::setReplyDraft(std::optional<ImReplyComposerDraft> draft)
{
    m_replyDraft = std::move(draft);
    scheduleRefresh();
}

bool ImChatSession::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (m_sending || trimmed.isEmpty() || m_conversationId <= 0 || !isOpen())
        return false;
    // A mention whose text was deleted from the draft is not sent.
    const ImComposerMentions kept = imMentionsKeptInText(m_mentions, m_mentionTexts, trimmed);
    ImOutgoingExtras extras{m_replyDraft, kept.userIds, kept.mentionAll};
    m_sending = true;
    m_replyDraft.reset();
    m_mentions = {};
    m_mentionTexts.clear();
    async::fireAndForget(sendText(trimmed, std::move(extras)), "im_chat");
    refresh();
    return true;
}

QCoro::Task<> ImChatSession::sendText(QString text, ImOutgoingExtras extras)
{
    QPointer<ImChatSession> self(this);
    auto sending = m_outbox->dispatch(std::move(text), QStringLiteral("text"), std::move(extras));
    co_await sending;
    if (!self || !self->isOpen())
        co_return;
    // At once: the composer takes input again as soon as the send has ended.
    m_sending = false;
    refresh();
}

ImChatSession::Inputs ImChatSession::read() const
{
    state::ProviderContainer &container = m_container;
    Inputs in;
    const auto conversations = container.read(imConversationsProvider);
    if (const QList<ImConversation> *list = conversations.valueOrNull()) {
        const auto it = std::find_if(list->cbegin(), list->cend(),
                                     [this](const ImConversation &c) { return c.id == m_conversationId; });
        if (it != list->cend())
            in.conversation = *it;
    }
    const auto profile = container.read(auth::authProfileProvider);
    if (profile.hasValue() && profile.value()->has_value())
        in.myUserId = profile.value()->value().id;
    if (m_conversationId >= 1) {
        const auto messages = m_anchor ? container.read(imMessagesAnchorProvider(anchorFamilyKey()))
                                       : container.read(imMessagesProvider(m_conversationId));
        if (const ImMessagesPage *page = messages.valueOrNull()) {
            in.items = page->items;
            in.peerReadThroughId = page->peerReadThroughMsgId;
        }
        in.pageLoaded = messages.kind() == state::AsyncValue<ImMessagesPage>::Kind::Data;
        in.messagesFailed = messages.hasError();
    }
    in.friends = container.read(imFriendsProvider).value();
    if (m_groupFollowed) {
        const auto detail = container.read(imGroupDetailProvider(m_conversationId));
        if (const auto *loaded = detail.valueOrNull(); loaded && loaded->has_value())
            in.members = (*loaded)->members;
    }
    return in;
}

void ImChatSession::writeReplayCache(const QList<ImMessage> &items)
{
    // After the current turn, as the stores are; a page already written is not written again.
    const qint64 conversationId = m_conversationId;
    QPointer<ImChatSession> self(this);
    QTimer::singleShot(0, this, [self, conversationId, items] {
        if (!self || !self->isOpen())
            return;
        if (auto store = imSignedInReplayStore(self->m_container))
            async::fireAndForget(store->save(conversationId, items), "im_chat");
    });
}

void ImChatSession::refresh()
{
    m_refreshQueued = false;
    if (!isOpen())
        return;
    Inputs in = read();
    // A cleared history stays empty while the page it emptied is still the loaded one.
    if (!m_clearedItems.isEmpty()) {
        if (in.items.isSharedWith(m_clearedItems))
            in.items.clear();
        else
            m_clearedItems.clear();
    }

    if (m_conversationId >= 1 && in.conversation && in.conversation->isGroupConversation())
        followGroup();

    if (m_conversationId >= 1 && !in.items.isEmpty() && !in.items.isSharedWith(m_lastCachedItems)) {
        m_lastCachedItems = in.items;
        writeReplayCache(in.items);
    }

    // The loaded page confirms the entries shown at the end (the outbox's, and the accepted ones that no
    // page held yet): they leave the list, and the outbox in memory and in storage.
    QList<ImPendingLocal> pending = shownEntries();
    ImChatView view;
    view.rows = imBuildChatRows(in.items, m_replay, pending, in.myUserId, in.conversation, ImChatClock::current());
    if (view.rows.pendingChanged)
        keepUnconfirmed(pending);
    if (in.pageLoaded && !m_pageLoadedOnce) {
        m_pageLoadedOnce = true;
        // Entries a stopped client left "pending" go out again now that the page has taken away those
        // the service already holds.
        if (m_outbox->reviveInterrupted())
            startRetryPassSoon();
    }

    const std::optional<qint64> peer = imEffectiveDirectPeerUserId(in.conversation, in.items, in.myUserId);
    view.title = imChatDisplayTitle(in.conversation, peer, in.friends, m_title);
    view.presence = imChatPresenceSubtitle(in.conversation, m_conversationId, m_conversationIdText, peer,
                                           m_container.read(imPeerPresenceProvider));
    view.conversation = in.conversation;
    view.myUserId = in.myUserId;
    view.peerReadThroughId = in.peerReadThroughId;
    view.members = in.members;
    view.showLoadError = m_conversationId >= 1 && in.messagesFailed && in.items.isEmpty() && view.rows.lines.isEmpty();
    view.composerHint = imChatComposerHint(m_sending, in.conversation);
    view.sending = m_sending;
    if (m_anchor)
        view.anchorKey = QStringLiteral("id_%1").arg(*m_anchor);
    view.mediaBaseUrl = m_container.read(network::httpClientOptionsProvider).baseUrl;
    m_view = std::move(view);
    if (m_replyDraft)
        m_view.quote = std::pair(quoteAuthorLabel(m_replyDraft->senderId), m_replyDraft->excerpt);
    Q_EMIT changed();
}

} // namespace velmora::im
