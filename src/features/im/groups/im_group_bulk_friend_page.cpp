/*
 * Lets the user tick members of a group and sends each of them a friend request. _load fetches
 * friends and group, works out m_candidates and drops ticks that no longer fit; showState then
 * swaps the pane and ends in showSelection. m_selection is the one record of what is ticked:
 * checkboxes, row taps and the two list buttons change it, and showSelection copies it back to the
 * widgets. _submit sets m_sending, which holds off further ticking, sends one request after the
 * other, clears the selection and calls _load.
 */
#include "features/im/groups/im_group_bulk_friend_page.h"

#include "features/im/content/text_cuts.h"
#include "features/im/groups/im_group_bulk_friend_rules.h"
#include "features/im/groups/im_group_manage_rules.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"
#include "screen_kit/veil.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Still empty when the member has neither a name nor a login id; buildList then draws a question
// mark as the letter.
QString bulkRowName(const ImGroupMember &member)
{
    return member.displayName.isEmpty() ? member.loginId : member.displayName;
}

} // namespace

ImGroupBulkFriendPage::ImGroupBulkFriendPage(state::ProviderContainer &container, QString conversationId,
                                             QString title, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_conversationIdText(std::move(conversationId))
    , m_title(std::move(title))
{
    setObjectName(u"ImGroupBulkFriendPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *body = new QWidget;
    auto *stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    m_body = new QVBoxLayout(holder);
    m_body->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(holder, 0, 0);
    m_veil = new kit::BusyVeil(u"bulkFriendSending"_s);
    m_veil->hide();
    stack->addWidget(m_veil, 0, 0);

    auto *barRow = new QWidget;
    auto *bar = new QHBoxLayout(barRow);
    bar->setContentsMargins(16, 8, 16, 12);
    m_selectionText = new design::StyledLabel(QString(), theme.text.bodyLarge);
    m_selectionText->setObjectName(u"bulkFriendSelectionText"_s);
    bar->addWidget(m_selectionText, 1);
    m_send = new design::ThemeButton(design::ButtonVariant::filled, u"发送申请"_s);
    m_send->setObjectName(u"bulkFriendSend"_s);
    connect(m_send, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_submit(), "im_groups"); });
    bar->addWidget(m_send);
    m_bottomBar = imWhiteCard({barRow}, false);
    m_bottomBar->setObjectName(u"bulkFriendBottomBar"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(new design::AppTopBar(u"批量申请好友"_s), body, m_bottomBar));

    // The page follows the signed-in profile; the candidates change only at the next load.
    scope().listen(auth::authProfileProvider, [](const auto &) {});
    showState();
    async::fireAndForget(_load(), "im_groups");
}

// Friends and group are fetched one after the other, with the owner guard checked after each wait
// because the results go into members. Those are assigned only after the second answer, so a
// failed request leaves candidates and ticks as they were.
QCoro::Task<> ImGroupBulkFriendPage::_load()
{
    const qint64 conversationId = imGroupConversationId(m_conversationIdText);
    const bool asking = m_load.start(conversationId);
    showState();
    if (!asking)
        co_return;
    auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_container;
    try {
        auto friendsLoading = container.future(imFriendsProvider);
        const QList<ImFriend> friends = co_await friendsLoading;
        if (!self)
            co_return;
        QSet<qint64> friendIds;
        for (const ImFriend &person : friends)
            friendIds.insert(person.id);
        // Read after the first wait, so it is the profile current then. Without a signed-in user
        // `me` stays empty and nobody is left out as the viewer.
        const auto profile = container.read(auth::authProfileProvider);
        const auto &user = profile.value();
        const std::optional<qint64> me = user && *user ? std::optional<qint64>((*user)->id) : std::nullopt;
        auto detailLoading = container.read(imRepositoryProvider).getGroupDetail(conversationId);
        std::optional<ImGroupDetail> detail = co_await detailLoading;
        if (!self)
            co_return;
        m_detail = std::move(detail);
        m_candidates = m_detail ? imGroupBulkFriendCandidates(*m_detail, me, friendIds) : QList<ImGroupMember>();
        QSet<qint64> candidateIds;
        for (const ImGroupMember &member : std::as_const(m_candidates))
            candidateIds.insert(member.userId);
        // Ticks survive a reload while the member is still a candidate, in their old order: a
        // selection of 7, 3, 9 with candidates 3 and 9 becomes 3, 9.
        m_selection.removeIf([&candidateIds](qint64 id) { return !candidateIds.contains(id); });
        m_load.finish(m_detail.has_value());
    } catch (...) {
        if (!self)
            co_return;
        m_load.fail(kit::requestErrorMessage(std::current_exception()));
    }
    showState();
}

void ImGroupBulkFriendPage::_selectAll()
{
    // Cleared first, so members ticked before are not entered twice and the order becomes that of
    // the candidates.
    m_selection.clear();
    for (const ImGroupMember &member : std::as_const(m_candidates))
        m_selection.append(member.userId);
    showSelection();
}

void ImGroupBulkFriendPage::_clearSelection()
{
    m_selection.clear();
    showSelection();
}

// Reached from a checkbox and from a tap on its row. Asking for a state that already holds changes
// nothing, so no id is entered twice. showSelection then brings the checkbox in line, since a row
// tap changes only the list.
void ImGroupBulkFriendPage::setTicked(qint64 userId, bool ticked)
{
    if (m_sending)
        return;
    const bool present = m_selection.contains(userId);
    if (ticked && !present)
        m_selection.append(userId);
    else if (!ticked && present)
        m_selection.removeAll(userId);
    showSelection();
}

QCoro::Task<> ImGroupBulkFriendPage::_submit()
{
    if (m_selection.isEmpty() || m_sending || !isOpen())
        co_return;
    // Set before the first wait: a second click finds it and returns, and setTicked leaves the
    // selection alone.
    m_sending = true;
    showSelection();
    // The work list is copied: the page, its selection and its candidates may be gone after any wait.
    const QList<qint64> targets = m_selection;
    const QList<ImGroupMember> candidates = m_candidates;
    const QString remark = imGroupFriendRequestRemark(m_title);
    const ImRepository repository = m_container.read(imRepositoryProvider);
    auto self = navigation::ownerGuard(this);
    int sent = 0;
    int failed = 0;
    // Each target handled ends up in exactly one of the two counts: of three targets, one refused
    // by the service and one without number or login id, sent is 1 and failed 2.
    for (const qint64 userId : targets) {
        const auto member = std::find_if(candidates.cbegin(), candidates.cend(),
                                         [userId](const ImGroupMember &m) { return m.userId == userId; });
        if (member == candidates.cend()) {
            ++failed;
            continue;
        }
        const QString login = member->loginId.trimmed();
        // There is nothing to address the request to, so it counts as failed without a call.
        if (member->publicUserNo < 1 && login.isEmpty()) {
            ++failed;
            continue;
        }
        try {
            // A public number of 1 or more wins over the login id, which is then passed as an
            // empty string.
            auto sending = member->publicUserNo >= 1 ? repository.sendFriendRequest(remark, QString(), member->publicUserNo)
                                                     : repository.sendFriendRequest(remark, login);
            co_await sending;
            ++sent;
        } catch (...) {
            // One refused request does not stop the rest.
            ++failed;
        }
        if (!self)
            co_return; // the page was left: send nothing more
    }
    if (!self)
        co_return;
    // Must be reset before _load, whose showState would otherwise draw the new rows disabled and
    // keep the veil up.
    m_sending = false;
    m_selection.clear();
    showSelection();
    kit::showNotice(this, imGroupBulkFriendSummary(sent, failed));
    auto reloading = _load();
    co_await reloading;
}

void ImGroupBulkFriendPage::showState()
{
    // These point into the pane about to be replaced. They are emptied first, so showSelection
    // below touches only widgets that buildList has just made, or none for the other panes.
    m_ticks.clear();
    m_rows.clear();
    m_selectAll = nullptr;
    m_clear = nullptr;
    QWidget *next = nullptr;
    if (m_load.isLoading()) {
        next = new kit::LoadingPane(u"加载成员与好友列表…"_s);
    } else if (!m_load.error().isEmpty()) {
        next = kit::loadFailurePane(m_load.error(), [this] { async::fireAndForget(_load(), "im_groups"); });
    } else if (m_candidates.isEmpty()) {
        next = new kit::PlaceholderPane({.icon = design::Icon::people,
                                           .title = u"暂无可添加的成员"_s,
                                           .message = u"群内成员已是你的好友，或对方尚无数字身份且登录账号不可见。"_s});
    } else {
        next = buildList();
    }
    m_shown = kit::swapBody(m_body, m_shown, next);
    // After a failed load the old candidates are still in memory, so a list with entries is not
    // enough to show the bar.
    m_bottomBar->setVisible(m_load.isDone() && !m_candidates.isEmpty());
    showSelection();
}

// Besides returning the pane it fills m_ticks, m_rows and the two button pointers, which showState
// must have emptied before.
QWidget *ImGroupBulkFriendPage::buildList()
{
    auto *page = new QWidget;
    page->setObjectName(u"bulkFriendList"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    auto *hint = imGreyText(u"向选中成员发送好友申请（对方同意后成为好友）。"_s);
    hint->setContentsMargins(16, 0, 16, 0);
    column->addWidget(hint);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    m_selectAll = new design::ThemeButton(design::ButtonVariant::text, u"全选"_s);
    m_selectAll->setObjectName(u"bulkFriendSelectAll"_s);
    connect(m_selectAll, &QAbstractButton::clicked, this, &ImGroupBulkFriendPage::_selectAll);
    m_clear = new design::ThemeButton(design::ButtonVariant::text, u"取消选择"_s);
    m_clear->setObjectName(u"bulkFriendClear"_s);
    connect(m_clear, &QAbstractButton::clicked, this, &ImGroupBulkFriendPage::_clearSelection);
    buttons->addWidget(m_selectAll);
    buttons->addWidget(m_clear);
    column->addLayout(buttons);

    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 88); // the bottom bar never hides the last row
    rowColumn->setSpacing(0);
    for (const ImGroupMember &member : std::as_const(m_candidates)) {
        // The callbacks below outlive the loop, and a reload replaces m_candidates, so they
        // capture the id and not the member.
        const qint64 userId = member.userId;
        const QString name = bulkRowName(member);
        const QString letter = imFirstCharacter(name);
        auto *tick = new design::AppCheckBox(QString());
        tick->setObjectName(u"bulkFriendTick:"_s + QString::number(userId));
        // setChecked does not emit clicked, so showSelection can update the boxes without coming
        // back to setTicked.
        connect(tick, &QAbstractButton::clicked, this, [this, userId](bool on) { setTicked(userId, on); });
        auto *row = new kit::Tile({.letter = letter.isEmpty() ? u"?"_s : letter,
                                .title = name,
                                .subtitle = member.groupMemberSubtitleLine(),
                                .trailing = tick,
                                .onTap = [this, userId] { setTicked(userId, !m_selection.contains(userId)); }});
        row->setObjectName(u"bulkFriendRow:"_s + QString::number(userId));
        m_ticks.insert(userId, tick);
        m_rows.append(row);
        rowColumn->addWidget(row);
    }
    rowColumn->addStretch(1);
    column->addWidget(kit::scrollBody(rows), 1);
    return page;
}

// Works for every pane: with m_ticks and m_rows empty the loops do nothing, and the bottom bar's
// text and button exist since the constructor.
void ImGroupBulkFriendPage::showSelection()
{
    for (auto it = m_ticks.cbegin(); it != m_ticks.cend(); ++it)
        it.value()->setChecked(m_selection.contains(it.key()));
    for (kit::Tile *row : std::as_const(m_rows))
        row->setEnabled(!m_sending);
    // Both buttons are set together in buildList and reset together in showState, so one check
    // covers the two.
    if (m_selectAll) {
        m_selectAll->setEnabled(!m_sending && !m_candidates.isEmpty());
        m_clear->setEnabled(!m_sending && !m_selection.isEmpty());
    }
    m_selectionText->setText(m_selection.isEmpty() ? u"请选择成员"_s
                                                   : u"已选 "_s + QString::number(m_selection.size()) + u" 人"_s);
    m_send->setEnabled(!m_sending && !m_selection.isEmpty());
    m_veil->setVisible(m_sending);
}

} // namespace velmora::im
