/*
 * Shows the viewer's blocked users and lifts a block on request. The page does not edit its own
 * list: the provider listener stores each new value and redraws the body from it. Unblocking and
 * reloading both lead to invalidating that provider, so the rows change only through a new
 * provider value.
 */
#include "features/im/friends/im_blocked_users_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/friends/im_friend_widgets.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/state/container_deferral.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/load_error_view.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Splits the spare height 1 to 2 around the child, so 300 free pixels become 100 above and 200
// below and the child sits a little above the middle.
QWidget *centredInColumn(QWidget *child)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(child);
    column->addStretch(2);
    return box;
}

} // namespace

ImBlockedUsersPage::ImBlockedUsersPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    setObjectName(u"ImBlockedUsersPage"_s);
    m_body = imFriendPageColumn(this, u"黑名单"_s);

    // Firing at once draws the first state from here, so m_body has to be set by now; the
    // constructor makes no rebuild() call of its own.
    scope().listen(
        imBlockedFriendsProvider,
        [this](const state::AsyncValue<QList<ImBlockedUser>> &value) {
            m_blocked = value;
            rebuild();
        },
        {.fireImmediately = true});
}

// Empties the body and builds one of four views from m_blocked. A value is preferred over an
// error: the failure view is reached only without a value.
void ImBlockedUsersPage::rebuild()
{
    imClearLayout(m_body);
    if (!m_blocked.hasValue() && !m_blocked.hasError()) {
        m_body->addWidget(centredInColumn(imCentredSpinner()));
        return;
    }
    if (!m_blocked.hasValue()) {
        auto *failed = new kit::LoadErrorView(u"加载失败"_s, u"黑名单暂时无法加载，请稍后重试"_s, u"blockedLoadErrorReload"_s,
                                           [this] { return reload(); });
        failed->setObjectName(u"blockedLoadError"_s);
        m_body->addWidget(failed);
        return;
    }
    const QList<ImBlockedUser> &users = *m_blocked.value();
    if (users.isEmpty()) {
        auto *empty = imGreyText(u"暂无拉黑用户"_s, true);
        empty->setObjectName(u"blockedEmpty"_s);
        m_body->addWidget(centredInColumn(empty));
        return;
    }
    QList<QWidget *> rows;
    for (const ImBlockedUser &user : users) {
        // The id is captured by value, since the record belongs to m_blocked, which the next
        // provider value replaces.
        const qint64 id = user.friendUser.id;
        auto *unblockButton = new design::ThemeButton(design::ButtonVariant::text, u"解除拉黑"_s);
        unblockButton->setObjectName(u"unblock:"_s + QString::number(id));
        connect(unblockButton, &QAbstractButton::clicked, this,
                [this, id] { async::fireAndForget(unblock(id), "im_friends"); });
        auto *tile = new kit::Tile({.title = imBlockedUserTitle(user),
                                 .subtitle = imBlockedUserSubtitle(user),
                                 .trailing = unblockButton});
        tile->setObjectName(u"blocked:"_s + QString::number(id));
        rows.append(tile);
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 16);
    column->addWidget(imWhiteCard(rows, true));
    column->addStretch(1);
    QScrollArea *scroll = kit::scrollBody(content);
    scroll->setObjectName(u"blockedList"_s);
    m_body->addWidget(scroll);
}

QCoro::Task<> ImBlockedUsersPage::reload()
{
    // The task ends without waiting for the new load, whose outcome comes through the listener.
    m_container.invalidate(imBlockedFriendsProvider);
    co_return;
}

QCoro::Task<> ImBlockedUsersPage::unblock(qint64 userId)
{
    // Two guards with different reach: `self` covers the notices on this page, `window` the
    // refresh, which is still wanted when the page was closed during the request. The container is
    // bound to a local because m_container cannot be read once the page is gone.
    auto self = navigation::ownerGuard(this);
    QPointer<QWidget> window(this->window());
    state::ProviderContainer &container = m_container;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        co_await repository.unblockFriend(userId);
    } catch (...) {
        if (self)
            kit::showNotice(this, u"操作失败，请稍后重试"_s);
        co_return;
    }
    if (window)
        state::defer(container, [](state::ProviderContainer &c) { c.invalidate(imBlockedFriendsProvider); });
    if (self)
        kit::showNotice(this, u"已解除拉黑"_s);
}

} // namespace velmora::im
