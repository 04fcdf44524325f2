#include "features/im/chat/im_chat_timeline.h"

#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/time_separators.h"

#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_replay_store.h"

#include "core/async/coalesced_runner.h"
#include "core/async/deferral.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "screen_kit/deferral.h"

#include <QPointer>

#include <algorithm>

namespace velmora::im {

ImChatTimeline::ImChatTimeline(const ImChatContext &chat, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
    , m_outbox(new ImChatOutbox(chat.container(), chat.conversationId(), this))
    , m_scope(chat.container())
{
    const auto self = navigation::ownerGuard(this);
    m_reloads = new async::CoalescedRunner(
        [self]() -> QCoro::Task<> {
            // Until the load has ended: events meanwhile make one more load after it.
            if (!self || !self->m_chat.isOpen())
                co_return;
            auto loading = self->loadNow();
            co_await loading;
        },
        kReloadSpacing, "im_chat", this);

    connect(m_outbox, &ImChatOutbox::changed, this, [this] {
        // Every entry this chat's outbox has held is a message this chat sends itself.
        for (const ImPendingLocal &entry : m_outbox->entries())
            m_sentHere.insert(entry.clientMsgId);
        Q_EMIT changed();
    });
    connect(m_outbox, &ImChatOutbox::accepted, this, [this](const ImPendingLocal &entry) {
        m_accepted.append(entry);
        imReloadConversationList(m_chat.container());
        async::fireAndForget(loadAfterAcceptance(entry.clientMsgId), "im_chat");
    });
}

ImChatTimeline::~ImChatTimeline() = default;

void ImChatTimeline::open()
{
    if (!m_chat.hasConversation())
        return;
    const auto changedNow = [this](const auto &) { Q_EMIT changed(); };
    if (m_chat.anchor())
        m_scope.listen(imMessagesAnchorProvider(anchorFamilyKey()), changedNow);
    else
        m_scope.listen(imMessagesProvider(m_chat.conversationId()), changedNow);
    loadLocalNow();
    m_outbox->startAutoRetry();
}

void ImChatTimeline::close()
{
    m_outbox->close();
    m_scope.clear();
}

QString ImChatTimeline::anchorFamilyKey() const
{
    return QStringLiteral("%1:%2").arg(m_chat.conversationId()).arg(m_chat.anchor().value_or(0));
}

ImChatTimelineBuild ImChatTimeline::build(std::optional<qint64> myUserId, const std::optional<ImConversation> &conversation)
{
    ImChatTimelineBuild built;
    bool pageLoaded = false;
    if (m_chat.hasConversation()) {
        state::ProviderContainer &container = m_chat.container();
        const auto messages = m_chat.anchor() ? container.read(imMessagesAnchorProvider(anchorFamilyKey()))
                                              : container.read(imMessagesProvider(m_chat.conversationId()));
        if (const ImMessagesPage *page = messages.valueOrNull()) {
            built.items = page->items;
            built.peerReadThroughId = page->peerReadThroughMsgId;
        }
        pageLoaded = messages.kind() == state::AsyncValue<ImMessagesPage>::Kind::Data;
        built.failed = messages.hasError();
    }
    // A cleared history stays empty while the page it emptied is still the loaded one.
    if (!m_clearedItems.isEmpty()) {
        if (built.items.isSharedWith(m_clearedItems))
            built.items.clear();
        else
            m_clearedItems.clear();
    }
    if (m_chat.hasConversation() && !built.items.isEmpty() && !built.items.isSharedWith(m_lastCachedItems)) {
        m_lastCachedItems = built.items;
        writeReplayCache(built.items);
    }

    // The page confirms the entries shown at the end (the outbox's, and the accepted ones that no page
    // held yet): they leave the list, and the outbox in memory and in storage.
    QList<ImPendingLocal> pending = shownEntries();
    built.entries = imBuildChatEntries(built.items, m_replay, pending, myUserId, conversation, ImChatClock::current());
    if (built.entries.pendingChanged)
        keepUnconfirmed(pending);
    if (pageLoaded && !m_pageLoadedOnce) {
        m_pageLoadedOnce = true;
        // Entries a stopped client left "pending" go out again now that the page has taken away those
        // the service already holds.
        if (m_outbox->reviveInterrupted())
            retrySoon();
    }
    return built;
}

QList<ImPendingLocal> ImChatTimeline::shownEntries() const
{
    QList<ImPendingLocal> entries = m_accepted + m_outbox->entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ImPendingLocal &a, const ImPendingLocal &b) { return a.createdAt < b.createdAt; });
    return entries;
}

void ImChatTimeline::keepUnconfirmed(const QList<ImPendingLocal> &remaining)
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

QCoro::Task<> ImChatTimeline::loadAfterAcceptance(QString clientMsgId)
{
    const auto self = navigation::ownerGuard(this);
    auto loading = loadNow();
    co_await loading;
    // The page confirms the message in the build after its load; a window around an anchor need not
    // hold it (the message lies past the window's end), so there it leaves with the window's load.
    if (!self || !self->m_chat.isOpen() || !m_chat.anchor())
        co_return;
    m_accepted.removeIf([&clientMsgId](const ImPendingLocal &entry) { return entry.clientMsgId == clientMsgId; });
    Q_EMIT changed();
}

void ImChatTimeline::reload()
{
    if (m_chat.isOpen())
        m_reloads->request();
}

int ImChatTimeline::reloadsStarted() const
{
    return m_reloads->runs();
}

bool ImChatTimeline::isReloading() const
{
    return !m_reloads->isIdle();
}

QCoro::Task<> ImChatTimeline::loadNow()
{
    if (!m_chat.hasConversation())
        co_return;
    state::ProviderContainer &container = m_chat.container();
    try {
        if (m_chat.anchor()) {
            const auto &provider = imMessagesAnchorProvider(anchorFamilyKey());
            container.invalidate(provider);
            auto load = container.future(provider);
            co_await load;
        } else {
            const auto &provider = imMessagesProvider(m_chat.conversationId());
            container.invalidate(provider);
            auto load = container.future(provider);
            co_await load;
        }
    } catch (...) {
        // The failure shows through the followed value.
    }
}

void ImChatTimeline::invalidate()
{
    if (!m_chat.hasConversation())
        return;
    m_chat.container().invalidate(imMessagesProvider(m_chat.conversationId()));
    if (m_chat.anchor())
        m_chat.container().invalidate(imMessagesAnchorProvider(anchorFamilyKey()));
}

void ImChatTimeline::retrySoon()
{
    kit::defer(this, [this] {
        if (m_chat.isOpen())
            async::fireAndForget(m_outbox->autoRetryFailed(), "im_chat");
    });
}

void ImChatTimeline::hideClearedHistory()
{
    state::ProviderContainer &container = m_chat.container();
    const auto page = container.read(imMessagesProvider(m_chat.conversationId()));
    if (const ImMessagesPage *loaded = page.valueOrNull())
        m_clearedItems = loaded->items;
    if (m_chat.anchor()) {
        const auto window = container.read(imMessagesAnchorProvider(anchorFamilyKey()));
        if (const ImMessagesPage *loaded = window.valueOrNull())
            m_clearedItems = loaded->items;
    }
    m_replay.clear();
    m_lastCachedItems.clear();
    invalidate();
    Q_EMIT changed();
}

void ImChatTimeline::clearEntries()
{
    m_outbox->clear();
    m_accepted.clear();
    Q_EMIT cleared();
}

void ImChatTimeline::writeReplayCache(const QList<ImMessage> &items)
{
    // After the current turn, as the stores are; a page already written is not written again.
    const qint64 conversationId = m_chat.conversationId();
    kit::defer(this, [this, conversationId, items] {
        if (!m_chat.isOpen())
            return;
        if (auto store = imSignedInReplayStore(m_chat.container()))
            async::fireAndForget(store->save(conversationId, items), "im_chat");
    });
}

void ImChatTimeline::loadLocalNow()
{
    // The cache and the outbox show at once when the user is known, else once the store has settled.
    if (auto store = imSignedInReplayStore(m_chat.container())) {
        m_replay = store->load(m_chat.conversationId());
        completeLongReplayMessages(*store);
        m_outbox->restore(store->loadPending(m_chat.conversationId()));
    } else {
        async::fireAndForget(loadLocal(), "im_chat");
    }
}

QCoro::Task<> ImChatTimeline::loadLocal()
{
    const auto self = navigation::ownerGuard(this);
    auto settled = imSettledReplayStore(m_chat.container());
    const std::optional<ImReplayStore> store = co_await settled;
    if (!self || !self->m_chat.isOpen() || !store)
        co_return;
    m_replay = store->load(m_chat.conversationId());
    completeLongReplayMessages(*store);
    // Entries sent while the store was awaited stay after the stored ones.
    QList<ImPendingLocal> entries = store->loadPending(m_chat.conversationId());
    for (const ImPendingLocal &entry : m_outbox->entries()) {
        const bool stored = std::any_of(entries.cbegin(), entries.cend(),
                                        [&entry](const ImPendingLocal &other) { return other.clientMsgId == entry.clientMsgId; });
        if (!stored)
            entries.append(entry);
    }
    m_outbox->restore(std::move(entries));
    if (m_pageLoadedOnce && m_outbox->reviveInterrupted())
        async::fireAndForget(m_outbox->autoRetryFailed(), "im_chat");
    Q_EMIT changed();
}

void ImChatTimeline::completeLongReplayMessages(const ImReplayStore &store)
{
    // From the next turn on, so that the opening shows the starts first whatever the machine's load: a
    // read and decoding already finished when awaited (a worker faster than this thread) would put the
    // whole texts in within the opening itself.
    if (std::any_of(m_replay.cbegin(), m_replay.cend(), &ImReplayStore::mayBeCut))
        async::defer(this, [this, store] { async::fireAndForget(loadLongReplayMessages(store), "im_chat"); });
}

QCoro::Task<> ImChatTimeline::loadLongReplayMessages(ImReplayStore store)
{
    // The cache shows the start of a long text at once; its whole text, read on a worker, replaces it
    // for copying (the service's page, when it comes first, has it already).
    const auto self = navigation::ownerGuard(this);
    auto loading = store.loadLongMessages(m_chat.conversationId());
    const QList<ImMessage> whole = co_await std::move(loading);
    if (!self || !self->m_chat.isOpen() || whole.isEmpty())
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
    Q_EMIT changed();
}

} // namespace velmora::im
