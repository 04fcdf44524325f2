#include "features/im/chat/im_chat_page.h"

#include "features/im/chat/chat_header_rules.h"
#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/chat/message_rows.h"
#include "features/im/chat/time_separators.h"
#include "features/im/widgets/im_chat_list_view.h"
#include "features/im/widgets/im_chat_row_models.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_peer_presence.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/navigation/navigator.h"
#include "core/state/deferred_updates.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/theme/app_theme.h"

#include <QJsonValue>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace velmora::im {

using namespace std::chrono_literals;

namespace {

const QColor kMessageAreaBackground(0xFFF7F8FA);
constexpr auto kSendScrollDuration = 280ms;

// The message area's light grey ground.
class MessageArea : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kMessageAreaBackground);
    }
};

// Shown in place of the list when the first page could not be loaded and nothing else is there to
// show. In a scroll area of its own, so that pulling it down still reloads.
QWidget *makeLoadErrorView(std::function<void()> onReload, QScrollArea **area)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new design::IconView(design::Icon::wifiOff, design::onSurfaceVariant(), 48), 0, Qt::AlignHCenter);
    auto *title = new design::StyledLabel(QStringLiteral("消息加载失败"),
                                          theme.text.titleMedium.withColor(theme.colors.onSurface));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *line = new design::StyledLabel(QStringLiteral("请检查网络后下拉刷新或点击重试"),
                                         theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    auto *reload = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("重新加载"));
    reload->setObjectName(QStringLiteral("imChatReloadButton"));
    reload->setLeadingIcon(design::Icon::refresh);
    QObject::connect(reload, &QAbstractButton::clicked, reload, [onReload = std::move(onReload)] { onReload(); });
    column->addSpacing(4);
    column->addWidget(reload, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("imChatLoadError"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    *area = scroll;
    return scroll;
}

qint64 eventConversationId(const QJsonObject &event)
{
    const QJsonValue data = event.value(QLatin1StringView("data"));
    if (!data.isObject())
        return 0;
    const QJsonValue id = data.toObject().value(QLatin1StringView("conversation_id"));
    if (!id.isDouble())
        return 0;
    const double number = std::trunc(id.toDouble());
    return std::abs(number) < 9.0e18 ? qint64(number) : 0;
}

} // namespace

// What every build works from (the values delivered, else the providers' current ones).
struct ImChatPage::Derived
{
    std::optional<ImConversation> conversation;
    std::optional<qint64> myUserId;
    QList<ImMessage> items;         // the loaded page's; empty without one
    qint64 peerReadThroughId = 0;
    bool pageLoaded = false;        // the followed load has succeeded
    bool messagesFailed = false;    // the followed load's last outcome is a failure
    std::optional<QList<ImFriend>> friends;
    std::optional<QList<ImGroupMember>> members;
    QHash<qint64, bool> presence;
};

ImChatPage::ImChatPage(state::ProviderContainer &container, QString conversationIdText, QString title,
                       std::optional<qint64> anchor, QWidget *parent)
    : Page(container, parent)
    , m_conversationIdText(std::move(conversationIdText))
    , m_title(std::move(title))
    , m_anchor(anchor && *anchor >= 1 ? anchor : std::nullopt)
    , m_conversationId(imChatConversationIdFromText(m_conversationIdText))
    , m_outbox(new ImChatOutbox(container, m_conversationId, this))
{
    setObjectName(QStringLiteral("ImChatPage"));

    m_header = new ImChatHeader(
        [this] {
            if (auto *navigator = navigation::Navigator::of(this))
                navigator->pop();
        },
        {}); // the conversation menu comes with its own work

    m_body = new MessageArea;
    auto *stack = new QStackedLayout(m_body);
    m_list = new ImChatListView;
    m_list->setObjectName(QStringLiteral("imChatMessageList"));
    m_list->list()->setPadding(16, 12);
    m_list->list()->setRefreshAction([this]() { return onRefreshImMessages(); });
    stack->addWidget(m_list);
    QScrollArea *errorArea = nullptr;
    m_loadError = makeLoadErrorView([this] { async::fireAndForget(onRefreshImMessages(), "im_chat"); }, &errorArea);
    new design::PullToRefresh(errorArea, [this]() { return onRefreshImMessages(); });
    stack->addWidget(m_loadError);
    stack->setCurrentWidget(m_list);

    ImChatComposer::Callbacks callbacks;
    callbacks.onSend = [this] { send(); };
    callbacks.onCancelQuote = [this] { setReplyDraft(std::nullopt); };
    m_composer = new ImChatComposer(std::move(callbacks));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_composer);

    connect(m_outbox, &ImChatOutbox::changed, this, &ImChatPage::scheduleRebuild);
    connect(m_outbox, &ImChatOutbox::accepted, this, [this] {
        invalidateMessageProviders();
        reloadConversationList();
    });
    connect(m_outbox, &ImChatOutbox::sendFailed, this, [this] {
        design::SnackBarMessenger *messenger = design::SnackBarMessenger::of(this);
        if (!messenger)
            messenger = design::appRootScaffoldMessengerKey().currentState();
        if (messenger)
            messenger->showPlain(QStringLiteral("发送失败，请重试"));
    });
    connect(this, &Page::closed, this, &ImChatPage::leave);

    subscribe();
    openingLoad();
    rebuild();
}

ImChatPage::~ImChatPage()
{
    m_outbox->close();
}

bool ImChatPage::isShowingLoadError() const
{
    return static_cast<QStackedLayout *>(m_body->layout())->currentWidget() == m_loadError;
}

void ImChatPage::subscribe()
{
    QPointer<ImChatPage> self(this);
    // Values reach the screen through a deferred update, never inside another view's build.
    const auto deferred = [self](auto apply) {
        state::scheduleSafeProviderUiUpdate([self, apply = std::move(apply)] {
            if (!self || !self->isOpen())
                return;
            apply(*self);
            self->scheduleRebuild();
        });
    };

    scope().listen(
        imConversationsProvider,
        [deferred](const state::AsyncValue<QList<ImConversation>> &value) {
            deferred([value](ImChatPage &page) { page.m_conversationsValue = value; });
        },
        {.fireImmediately = true});
    scope().listen(
        imPeerPresenceProvider,
        [deferred](const ImPresenceMap &presence) {
            deferred([presence](ImChatPage &page) { page.m_presence = presence; });
        },
        {.fireImmediately = true});
    if (m_conversationId >= 1) {
        const auto onMessages = [deferred](const state::AsyncValue<ImMessagesPage> &value) {
            deferred([value](ImChatPage &page) { page.m_messagesValue = value; });
        };
        if (m_anchor)
            scope().listen(imMessagesAnchorProvider(anchorFamilyKey()),
                           onMessages, {.fireImmediately = true});
        else
            scope().listen(imMessagesProvider(m_conversationId), onMessages, {.fireImmediately = true});
    }
    scope().listen(
        auth::authProfileProvider,
        [deferred](const state::AsyncValue<std::optional<auth::AuthUser>> &value) {
            deferred([value](ImChatPage &page) { page.m_profileValue = value; });
        },
        {.fireImmediately = true});
    scope().listen(
        imFriendsProvider,
        [deferred](const state::AsyncValue<QList<ImFriend>> &value) {
            deferred([value](ImChatPage &page) { page.m_friendsValue = value; });
        },
        {.fireImmediately = true});
    scope().listen(imRealtimeProvider, [self](const state::AsyncValue<QJsonObject> &value) {
        // A rebuild of the socket passes through loading with the last event still held.
        if (!self || !self->isOpen() || value.kind() != state::AsyncValue<QJsonObject>::Kind::Data || !value.hasValue())
            return;
        self->handleRealtimeEvent(*value.value());
    });
}

void ImChatPage::openingLoad()
{
    if (m_conversationId < 1)
        return;
    // The cache and the outbox show at once when the user is known; they load whatever the read
    // mark does, so a failing read mark never hides (and a next send never overwrites) the outbox.
    if (auto store = imSignedInReplayStore(scope().container())) {
        m_replay = store->load(m_conversationId);
        m_outbox->restore(store->loadPending(m_conversationId));
    } else {
        async::fireAndForget(loadLocal(), "im_chat");
    }
    async::fireAndForget(markRead(AfterFailedReadMark::leaveList), "im_chat");
    m_outbox->startAutoRetry();
}

QCoro::Task<> ImChatPage::loadLocal()
{
    auto self = navigation::ownerGuard(this);
    auto settled = imSettledReplayStore(scope().container());
    const std::optional<ImReplayStore> store = co_await settled;
    if (!self || !store)
        co_return;
    m_replay = store->load(m_conversationId);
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
    scheduleRebuild();
}

QCoro::Task<> ImChatPage::markRead(AfterFailedReadMark afterFailure)
{
    auto self = navigation::ownerGuard(this);
    const qint64 conversationId = m_conversationId;
    const ImRepository repository = scope().container().read(imRepositoryProvider);
    try {
        auto read = repository.markConversationRead(conversationId);
        co_await read;
    } catch (const std::exception &error) {
        log::write(u"im_chat", u"read_mark_failed", {{QStringLiteral("error"), error.what()}});
        if (afterFailure == AfterFailedReadMark::leaveList)
            co_return;
    }
    if (self)
        reloadConversationList();
}

void ImChatPage::reloadConversationList()
{
    QPointer<ImChatPage> page(this);
    state::scheduleInvalidateImConversations([page] {
        if (page)
            page->scope().container().invalidate(imConversationsProvider);
    });
}

void ImChatPage::handleRealtimeEvent(const QJsonObject &event)
{
    const QString name = event.value(QLatin1StringView("event")).toString();
    if (name == QLatin1String("call_signal"))
        return;
    if (name == QLatin1String("connected") && m_conversationId >= 1) {
        // What was sent while the socket was away: reload, and try the failed entries now.
        invalidateMessageProviders();
        reloadConversationList();
        QTimer::singleShot(0, this, [this] {
            if (isOpen())
                async::fireAndForget(m_outbox->autoRetryFailed(), "im_chat");
        });
        return;
    }
    if (m_conversationId >= 1 && eventConversationId(event) == m_conversationId) {
        invalidateMessageProviders();
        const auto profile = scope().container().read(auth::authProfileProvider);
        const qint64 me = profile.hasValue() && profile.value()->has_value() ? profile.value()->value().id : 0;
        const qint64 sender = qint64(event.value(QLatin1StringView("data")).toObject()
                                         .value(QLatin1StringView("sender_id")).toDouble());
        const bool shownHere = isOpen() && isVisible()
                               && scope().container().read(imActiveConversationIdProvider) == m_conversationId;
        if (name == QLatin1String("message_created") && shownHere && sender != me)
            async::fireAndForget(markRead(AfterFailedReadMark::reloadList), "im_chat");
        else
            reloadConversationList();
    }
}

QString ImChatPage::anchorFamilyKey() const
{
    return QStringLiteral("%1:%2").arg(m_conversationId).arg(m_anchor.value_or(0));
}

void ImChatPage::invalidateMessageProviders()
{
    if (m_conversationId < 1)
        return;
    state::ProviderContainer &container = scope().container();
    container.invalidate(imMessagesProvider(m_conversationId));
    if (m_anchor)
        container.invalidate(imMessagesAnchorProvider(anchorFamilyKey()));
}

void ImChatPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // After the frame: the top page is the active conversation, also when it comes back to the top.
    QTimer::singleShot(0, this, &ImChatPage::becomeActive);
}

void ImChatPage::becomeActive()
{
    if (!isOpen() || !isVisible())
        return;
    scope().container().set(imActiveConversationIdProvider,
                            m_conversationId >= 1 ? std::optional<qint64>(m_conversationId) : std::nullopt);
}

void ImChatPage::leave()
{
    m_outbox->close();
    // Only this chat's own mark is taken back: a chat opened over this one keeps its own.
    state::ProviderContainer &container = scope().container();
    const std::optional<qint64> active = container.read(imActiveConversationIdProvider);
    const std::optional<qint64> mine = m_conversationId >= 1 ? std::optional<qint64>(m_conversationId) : std::nullopt;
    if (active == mine)
        container.set(imActiveConversationIdProvider, std::nullopt);
}

QCoro::Task<> ImChatPage::onRefreshImMessages()
{
    if (m_conversationId < 1)
        co_return;
    state::ProviderContainer &container = scope().container();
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

void ImChatPage::setReplyDraft(std::optional<ImReplyComposerDraft> draft)
{
    m_replyDraft = std::move(draft);
    scheduleRebuild();
}

void ImChatPage::send()
{
    if (m_sending)
        return;
    const QString text = m_composer->text().trimmed();
    if (text.isEmpty() || m_conversationId <= 0)
        return;
    ImOutgoingExtras extras{m_replyDraft, m_mentionUserIds, m_mentionAll};
    m_sending = true;
    m_replyDraft.reset();
    m_mentionUserIds.clear();
    m_mentionAll = false;
    m_composer->clearText();
    m_composer->setSending(true);
    async::fireAndForget(sendText(text, std::move(extras)), "im_chat");
    rebuild();
    QTimer::singleShot(0, this, [this] { m_list->list()->animateToEnd(kSendScrollDuration); });
}

QCoro::Task<> ImChatPage::sendText(QString text, ImOutgoingExtras extras)
{
    QPointer<ImChatPage> self(this);
    auto sending = m_outbox->dispatch(std::move(text), QStringLiteral("text"), std::move(extras));
    co_await sending;
    if (!self || !self->isOpen())
        co_return;
    m_sending = false;
    m_composer->setSending(false);
    scheduleRebuild();
}

void ImChatPage::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, &ImChatPage::rebuild);
}

ImChatPage::Derived ImChatPage::derive() const
{
    state::ProviderContainer &container = const_cast<ImChatPage *>(this)->scope().container();
    Derived d;
    const auto conversations = m_conversationsValue ? *m_conversationsValue : container.read(imConversationsProvider);
    if (const QList<ImConversation> *list = conversations.valueOrNull()) {
        for (const ImConversation &conversation : *list) {
            if (conversation.id == m_conversationId) {
                d.conversation = conversation;
                break;
            }
        }
    }
    const auto profile = m_profileValue ? *m_profileValue : container.read(auth::authProfileProvider);
    if (profile.hasValue() && profile.value()->has_value())
        d.myUserId = profile.value()->value().id;
    if (m_conversationId >= 1) {
        const auto messages =
            m_messagesValue ? *m_messagesValue
            : m_anchor ? container.read(imMessagesAnchorProvider(anchorFamilyKey()))
                       : container.read(imMessagesProvider(m_conversationId));
        if (const ImMessagesPage *page = messages.valueOrNull()) {
            d.items = page->items;
            d.peerReadThroughId = page->peerReadThroughMsgId;
        }
        d.pageLoaded = messages.kind() == state::AsyncValue<ImMessagesPage>::Kind::Data;
        d.messagesFailed = messages.hasError();
    }
    const auto friends = m_friendsValue ? *m_friendsValue : container.read(imFriendsProvider);
    d.friends = friends.value();
    if (m_groupValue) {
        if (const auto *detail = m_groupValue->valueOrNull(); detail && detail->has_value())
            d.members = (*detail)->members;
    }
    d.presence = m_presence ? *m_presence : container.read(imPeerPresenceProvider);
    return d;
}

void ImChatPage::writeReplayCache(const QList<ImMessage> &items)
{
    // Queued after the build, as every build with a loaded page does; a page already written is not
    // written again.
    const qint64 conversationId = m_conversationId;
    QPointer<ImChatPage> self(this);
    QTimer::singleShot(0, this, [self, conversationId, items] {
        if (!self || !self->isOpen())
            return;
        if (auto store = imSignedInReplayStore(self->scope().container()))
            async::fireAndForget(store->save(conversationId, items), "im_chat");
    });
}

void ImChatPage::rebuild()
{
    m_rebuildQueued = false;
    if (!isOpen())
        return;
    const Derived d = derive();

    // Group members name the authors of quotes and the mentioned.
    if (!m_groupFollowed && m_conversationId >= 1 && d.conversation && d.conversation->isGroupConversation()) {
        m_groupFollowed = true;
        QPointer<ImChatPage> self(this);
        scope().listen(
            imGroupDetailProvider(m_conversationId),
            [self](const state::AsyncValue<std::optional<ImGroupDetail>> &value) {
                state::scheduleSafeProviderUiUpdate([self, value] {
                    if (!self || !self->isOpen())
                        return;
                    self->m_groupValue = value;
                    self->scheduleRebuild();
                });
            },
            {.fireImmediately = true});
    }

    if (m_conversationId >= 1 && !d.items.isEmpty() && !d.items.isSharedWith(m_lastCachedItems)) {
        m_lastCachedItems = d.items;
        writeReplayCache(d.items);
    }

    QList<ImPendingLocal> pending = m_outbox->entries();
    const ImChatRows rows = imBuildChatRows(d.items, m_replay, pending, d.myUserId, d.conversation, ImChatClock::current());
    if (rows.pendingChanged)
        m_outbox->replaceAfterConfirmation(pending);
    if (d.pageLoaded && !m_pageLoadedOnce) {
        m_pageLoadedOnce = true;
        // Entries a stopped client left "pending" go out again now that the page has taken away
        // those the service already holds.
        if (m_outbox->reviveInterrupted())
            QTimer::singleShot(0, this, [this] {
                if (isOpen())
                    async::fireAndForget(m_outbox->autoRetryFailed(), "im_chat");
            });
    }

    const std::optional<qint64> peer = imEffectiveDirectPeerUserId(d.conversation, d.items, d.myUserId);
    m_header->setTitle(imChatDisplayTitle(d.conversation, peer, d.friends, m_title));
    const ImChatPresenceSubtitle presence =
        imChatPresenceSubtitle(d.conversation, m_conversationId, m_conversationIdText, peer, d.presence);
    m_header->setPresence(presence.online, presence.text);

    const auto quoteAuthor = [conversation = d.conversation, id = m_conversationId, me = d.myUserId,
                              members = d.members](qint64 senderId) {
        return imQuoteAuthorLabel(conversation, id, me, senderId, members);
    };
    ImChatRowContext context;
    context.conversation = d.conversation;
    context.myUserId = d.myUserId.value_or(0);
    context.peerReadThroughId = d.peerReadThroughId;
    context.readLabelIndex = rows.readLabelIndex;
    context.quoteAuthor = quoteAuthor;
    context.members = d.members;

    const bool showError = m_conversationId >= 1 && d.messagesFailed && d.items.isEmpty() && rows.lines.isEmpty();
    auto *stack = static_cast<QStackedLayout *>(m_body->layout());
    stack->setCurrentWidget(showError ? m_loadError : static_cast<QWidget *>(m_list));
    m_list->setRows(imChatRowModels(rows.lines, context));
    if (rows.scrollSignature != m_scrollSignature) {
        m_scrollSignature = rows.scrollSignature;
        const bool hasContent = std::any_of(rows.lines.cbegin(), rows.lines.cend(),
                                            [](const ImChatLine &line) { return line.kind == ImMsgKind::text; });
        m_list->list()->scheduleFollowCheck(hasContent, m_anchor ? QStringLiteral("id_%1").arg(*m_anchor) : QString());
    }

    m_composer->setHint(imChatComposerHint(m_sending, d.conversation));
    if (m_replyDraft)
        m_composer->showQuote(quoteAuthor(m_replyDraft->senderId), m_replyDraft->excerpt);
    else
        m_composer->hideQuote();
}

} // namespace velmora::im
