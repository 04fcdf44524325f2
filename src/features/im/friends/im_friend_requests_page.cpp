/*
 * Builds the page where a friend request is sent, received requests are answered and sent ones are
 * followed. Two providers feed it: each listener stores the newest value in m_received or m_sent
 * and redraws that one block from scratch. Button taps start the coroutines send() and answer(),
 * which call the repository and, on success, invalidate the providers; the lists then change
 * through the listeners, not by editing rows. Since the page can be closed while a request runs,
 * code after a co_await checks a guard before it touches the page.
 */
#include "features/im/friends/im_friend_requests_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/friends/im_friend_widgets.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "l10n/active_localization.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Gives 0 without a value, so the section subtitle can be built before the first list arrives.
template<typename T>
qsizetype shownCount(const state::AsyncValue<QList<T>> &value)
{
    return value.hasValue() ? value.value()->size() : 0;
}

// A list that has nothing to show yet: neither a value nor a failure.
template<typename T>
bool stillLoading(const state::AsyncValue<QList<T>> &value)
{
    return !value.hasValue() && !value.hasError();
}

// A failed reload that still carries the earlier list does not count as a failure here: with 3 old
// items and an error, hasValue() is true and the 3 items stay on screen. Once this and
// stillLoading() have both returned false there is a value, which is what lets the rebuild methods
// dereference it.
template<typename T>
bool failedWithout(const state::AsyncValue<QList<T>> &value)
{
    return !value.hasValue() && value.hasError();
}

} // namespace

// Builds all widgets first, then subscribes, then fills in the translated texts. The click
// handlers use `this` as context, so Qt drops the connections when the page goes.
ImFriendRequestsHubPage::ImFriendRequestsHubPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    setObjectName(u"ImFriendRequestsHubPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *scan = new design::IconButton(design::Icon::qrCodeScanner, theme.colors.onSurface);
    scan->setObjectName(u"scanButton"_s);
    scan->setToolTip(u"扫一扫"_s);
    connect(scan, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/im/scan"_s); });
    m_topBar = new design::AppTopBar(u"通知"_s, {scan});

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    // Sending a request.
    m_addTitle = new ImFriendSectionTitle(QString());
    m_addTitle->setObjectName(u"addTitle"_s);
    column->addWidget(m_addTitle);
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(12, 12, 12, 12);
    formColumn->setSpacing(10);
    m_target = new QLineEdit;
    m_target->setObjectName(u"friendTargetField"_s);
    // The hint is still empty at this point; retranslate() sets the placeholder.
    formColumn->addWidget(imFriendLineField(m_target, QString(), design::Icon::search));
    m_remark = new QLineEdit;
    m_remark->setObjectName(u"friendRequestRemarkField"_s);
    formColumn->addWidget(imFriendLineField(m_remark, u"申请备注（可选）"_s, design::Icon::edit));
    m_sendButton = new design::ThemeButton(design::ButtonVariant::filled, u"发送好友申请"_s);
    m_sendButton->setObjectName(u"sendFriendRequestButton"_s);
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] { async::fireAndForget(send(), "im_friends"); });
    formColumn->addWidget(m_sendButton);
    column->addWidget(imWhiteCard({form}, false));

    // Received requests.
    m_receivedTitle = new ImFriendSectionTitle(u"待处理的好友申请"_s);
    m_receivedTitle->setObjectName(u"receivedTitle"_s);
    column->addWidget(m_receivedTitle);
    m_receivedBlock = imAddListBlock(column, u"receivedRequests"_s, 8);

    // Sent requests.
    m_sentTitle = new ImFriendSectionTitle(u"我发出的申请"_s);
    m_sentTitle->setObjectName(u"sentTitle"_s);
    column->addWidget(m_sentTitle);
    m_sentBlock = imAddListBlock(column, u"sentRequests"_s, 8);
    column->addStretch(1);

    QScrollArea *scroll = kit::scrollBody(content);
    scroll->setObjectName(u"friendRequestsScroll"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(m_topBar, scroll));

    // fireImmediately calls the listener during construction, and rebuildReceived() uses the
    // section title and the block layout, so the subscriptions have to come after both exist.
    scope().listen(
        imFriendRequestsProvider,
        [this](const state::AsyncValue<QList<ImFriendRequestItem>> &value) {
            m_received = value;
            rebuildReceived();
        },
        {.fireImmediately = true});
    scope().listen(
        imSentFriendRequestsProvider,
        [this](const state::AsyncValue<QList<ImSentFriendRequestItem>> &value) {
            m_sent = value;
            rebuildSent();
        },
        {.fireImmediately = true});
    retranslate();
}

// Serves the first display too: the constructor leaves these three texts empty and calls this at
// its end.
void ImFriendRequestsHubPage::retranslate()
{
    m_addTitle->setTitle(l10n::pick(u"添加好友"_s, u"Add friend"_s));
    m_addTitle->setSubtitle(l10n::pick(u"使用对方对外数字身份或登录账号"_s, u"Use their public numeric ID or login"_s));
    m_target->setPlaceholderText(l10n::pick(u"数字身份、登录账号或邮箱"_s, u"Public ID, login, or email"_s));
}

// Redraws the section from m_received: the subtitle, then exactly one of spinner, failure, empty
// hint or one card per request. The block is cleared before the early returns, otherwise a change
// of state would leave the old rows above the new content.
void ImFriendRequestsHubPage::rebuildReceived()
{
    m_receivedTitle->setSubtitle(failedWithout(m_received) ? u"加载失败"_s : imRequestCountSubtitle(shownCount(m_received)));
    imClearLayout(m_receivedBlock);
    if (stillLoading(m_received)) {
        m_receivedBlock->addWidget(imCentredSpinner());
        return;
    }
    if (failedWithout(m_received)) {
        // The reload button only invalidates the provider; the new result comes back through the
        // listener, which calls this method again.
        m_receivedBlock->addWidget(imFriendLoadFailure(u"好友申请加载失败"_s, u"receivedLoadError"_s,
                                                       [this] { m_container.invalidate(imFriendRequestsProvider); }));
        return;
    }
    const QList<ImFriendRequestItem> &items = *m_received.value();
    if (items.isEmpty()) {
        m_receivedBlock->addWidget(imFriendEmptyHint(u"暂无新的好友申请"_s, u"receivedEmpty"_s));
        return;
    }
    for (const ImFriendRequestItem &request : items) {
        // Copied out because the click handlers outlive the loop, and `request` refers into
        // m_received, which the next update replaces.
        const qint64 id = request.id;
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *reject = new design::ThemeButton(design::ButtonVariant::text, u"拒绝"_s);
        reject->setObjectName(u"reject:"_s + QString::number(id));
        // `this->` is needed: the local button named reject hides the method, as the accept button
        // does below.
        connect(reject, &QAbstractButton::clicked, this, [this, id] { async::fireAndForget(this->reject(id), "im_friends"); });
        auto *accept = new design::ThemeButton(design::ButtonVariant::filled, u"同意"_s);
        accept->setObjectName(u"accept:"_s + QString::number(id));
        connect(accept, &QAbstractButton::clicked, this, [this, id] { async::fireAndForget(this->accept(id), "im_friends"); });
        row->addWidget(reject);
        row->addWidget(accept);
        const QString name = imRequestPersonName(request.fromUser);
        auto *tile = new kit::Tile({.letter = imPersonAvatarLetter(name),
                                 .title = name,
                                 .boldTitle = true,
                                 .subtitle = imReceivedRequestSubtitle(request),
                                 .subtitleLines = 2,
                                 .trailing = buttons});
        tile->setObjectName(u"request:"_s + QString::number(id));
        m_receivedBlock->addWidget(imWhiteCard({tile}, false));
    }
}

void ImFriendRequestsHubPage::rebuildSent()
{
    m_sentTitle->setSubtitle(failedWithout(m_sent) ? u"加载失败"_s : imRequestCountSubtitle(shownCount(m_sent)));
    imClearLayout(m_sentBlock);
    // The block stays empty during the first load; only the received requests show a spinner.
    if (stillLoading(m_sent))
        return;
    if (failedWithout(m_sent)) {
        m_sentBlock->addWidget(imFriendLoadFailure(u"我发出的申请加载失败"_s, u"sentLoadError"_s,
                                                   [this] { m_container.invalidate(imSentFriendRequestsProvider); }));
        return;
    }
    const QList<ImSentFriendRequestItem> &items = *m_sent.value();
    if (items.isEmpty()) {
        m_sentBlock->addWidget(imFriendEmptyHint(u"暂无记录"_s, u"sentEmpty"_s));
        return;
    }
    for (const ImSentFriendRequestItem &request : items) {
        auto *tile = new kit::Tile({.title = imRequestPersonName(request.toUser),
                                 .boldTitle = true,
                                 .subtitle = imSentRequestSubtitle(request),
                                 .subtitleLines = 2,
                                 .trailing = new ImFriendRequestStatusPill(request.status)});
        tile->setObjectName(u"sentRequest:"_s + QString::number(request.id));
        m_sentBlock->addWidget(imWhiteCard({tile}, false));
    }
}

// Checks the typed target before any request, then sends it with the remark. The target carries
// either a login id or a public number, the other field keeping its default.
QCoro::Task<> ImFriendRequestsHubPage::send()
{
    const std::optional<ImFriendTarget> target = imFriendTarget(m_target->text());
    if (!target) {
        kit::showNotice(this, l10n::pick(u"请输入对方数字身份或账号"_s, u"Enter a public ID or account"_s));
        co_return;
    }
    // What is needed after the await is taken now: the page may be destroyed meanwhile, and then
    // m_container can no longer be read through `this`.
    auto self = navigation::ownerGuard(this);
    QPointer<QWidget> window(this->window());
    state::ProviderContainer &container = m_container;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        co_await repository.sendFriendRequest(m_remark->text(), target->loginId, target->publicUserNo);
    } catch (...) {
        if (self)
            kit::showNotice(this, u"发送失败"_s);
        co_return;
    }
    // Reloading depends on the window and not on the page, so the lists are refreshed even if the
    // user has left the page; the notice below needs the page itself.
    if (window) {
        container.invalidate(imFriendRequestsProvider);
        container.invalidate(imSentFriendRequestsProvider);
    }
    if (self)
        kit::showNotice(this, u"好友申请已发送"_s);
}

// Not a coroutine itself: it hands on the task of answer().
QCoro::Task<> ImFriendRequestsHubPage::accept(qint64 requestId) { return answer(requestId, true); }

QCoro::Task<> ImFriendRequestsHubPage::reject(qint64 requestId) { return answer(requestId, false); }

// The shared path of both answers. An exception from the repository ends it with a notice and
// without a reload, so the request stays listed and can be answered again.
QCoro::Task<> ImFriendRequestsHubPage::answer(qint64 requestId, bool accepting)
{
    auto self = navigation::ownerGuard(this);
    QPointer<QWidget> window(this->window());
    state::ProviderContainer &container = m_container;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        if (accepting)
            co_await repository.acceptFriendRequest(requestId);
        else
            co_await repository.rejectFriendRequest(requestId);
    } catch (...) {
        // Saying nothing would look as if the tap had been missed.
        if (self)
            kit::showNotice(this, u"操作失败，请稍后重试"_s);
        co_return;
    }
    if (window) {
        container.invalidate(imFriendRequestsProvider);
        // Only an acceptance adds a friend, so only then are the friend list and the conversation
        // list reloaded; a rejection touches the two request lists alone.
        if (accepting) {
            container.invalidate(imFriendsProvider);
            // The deferred step gets the container as its argument and captures nothing, so it
            // does not depend on the page.
            state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
        }
        container.invalidate(imSentFriendRequestsProvider);
    }
    if (self)
        kit::showNotice(this, accepting ? u"已通过好友申请"_s : u"已拒绝申请"_s);
}

} // namespace velmora::im
