/*
 * Keeps an invite editor in step with a controller that it only points to. A click on a segment,
 * chip or check box goes to the controller, whose changed signal leads to refresh(), which redraws
 * the chips and friend rows from the controller's state. The friends themselves come from a
 * provider through m_scope and are kept in m_friends, so a redraw can reuse the latest ones. The
 * lookup is a coroutine that can outlast the panel and checks for that after each wait.
 */
#include "features/meeting/screens/meeting_invite_config_panel.h"

#include "features/im/application/im_state_providers.h"
#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/screens/meeting_screen_widgets.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Indexed by segment: 0 is the public policy, 1 the invite-only one. The order has to match the
// labels given to the SegmentedButton and the 1 or 0 that refresh() selects.
const QString kPolicies[] = {QString(kJoinPolicyPublicPassword), QString(kJoinPolicyInviteOnly)};

// A picked invitee: its label and a cross that removes it.
QWidget *inviteeChip(qint64 userId, const QString &label, std::function<void()> onRemove)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *chip = new design::DecoratedBox;
    // The user id makes the name distinct for each invitee, for example meetingInviteChip42 for
    // user 42.
    chip->setObjectName(u"meetingInviteChip%1"_s.arg(userId));
    chip->setDecoration({.fill = theme.colors.secondaryContainer,
                         .borderColor = theme.colors.outlineVariant,
                         .borderWidth = 1,
                         .radius = 8});
    chip->setPadding(QMargins(12, 2, 2, 2));
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    auto *text = new design::StyledLabel(label, theme.text.labelLarge.withColor(theme.colors.onSecondaryContainer));
    text->setMaxLines(1);
    row->addWidget(text);
    auto *remove = new design::IconButton(design::Icon::close, theme.colors.onSecondaryContainer);
    remove->setObjectName(u"meetingInviteChipRemove%1"_s.arg(userId));
    remove->setGlyphSize(16);
    remove->setBoxSize(28);
    // With the chip as context object the connection ends when the chip is destroyed.
    QObject::connect(remove, &QAbstractButton::clicked, chip, std::move(onRemove));
    row->addWidget(remove);
    chip->contentLayout()->addLayout(row);
    return chip;
}

// Empties a layout whose items are widgets or spacers. It does not descend into nested layouts, so
// rows added to the chips or friends have to be single widgets.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deletion waits for the event loop because a rebuild can start inside a click on one of
        // these widgets: the cross of a chip calls the controller, whose changed signal comes back
        // here while the button is still emitting.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// Builds the widgets first, then connects the controller and the friends provider, and draws last.
// With pickerOnly the policy buttons are never made and m_policy stays null, which refresh()
// allows for.
MeetingInviteConfigPanel::MeetingInviteConfigPanel(state::ProviderContainer &container,
                                                   MeetingInviteConfigController *controller, bool pickerOnly,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_controller(controller)
    , m_pickerOnly(pickerOnly)
    , m_scope(container)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!m_pickerOnly) {
        column->addWidget(meetingSectionHeading(
            l10n::pick(u"谁能加入（创建时二选一）"_s, u"Who can join (pick one when creating)"_s)));
        m_policy = new design::SegmentedButton({l10n::pick(u"公开"_s, u"Open"_s), l10n::pick(u"仅限邀请"_s, u"Invite only"_s)}, 0,
                                               [this](int index) {
                                                   if (m_controller)
                                                       m_controller->setJoinPolicy(kPolicies[index]);
                                               });
        m_policy->setObjectName(u"meetingInvitePolicy"_s);
        column->addWidget(m_policy);
    }

    m_picker = new QWidget;
    auto *picker = new QVBoxLayout(m_picker);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(10);
    m_chips = new QWidget;
    m_chips->setObjectName(u"meetingInviteChips"_s);
    new design::WrapLayout(m_chips, 8, 8);
    picker->addWidget(m_chips);
    picker->addWidget(meetingSectionHeading(l10n::pick(u"受邀好友"_s, u"Invited friends"_s)));
    auto *friends = new QWidget;
    friends->setObjectName(u"meetingInviteFriends"_s);
    m_friendsColumn = new QVBoxLayout(friends);
    m_friendsColumn->setContentsMargins(0, 0, 0, 0);
    m_friendsColumn->setSpacing(2);
    picker->addWidget(friends);

    auto *lookupRow = new QHBoxLayout;
    m_lookup = new QLineEdit;
    m_lookup->setObjectName(u"meetingInviteLookupField"_s);
    lookupRow->addWidget(
        meetingFilledField(m_lookup, l10n::pick(u"邮箱、手机号或对方数字身份"_s, u"Email, phone, or numeric ID"_s)), 1);
    const design::AppTheme &theme = design::currentTheme();
    auto *search = new design::IconButton(design::Icon::personSearch, theme.colors.onPrimary);
    search->setObjectName(u"meetingInviteLookupButton"_s);
    search->setBackground(theme.colors.primary);
    search->setToolTip(l10n::pick(u"查找并添加"_s, u"Search and add"_s));
    lookupRow->addWidget(search);
    picker->addLayout(lookupRow);
    column->addWidget(m_picker);

    // The button and the Return key share one handler, so both take the same path through
    // _runLookup().
    const auto lookUp = [this] { async::fireAndForget(_runLookup(), "meeting_lobby"); };
    connect(search, &QAbstractButton::clicked, this, lookUp);
    connect(m_lookup, &QLineEdit::returnPressed, this, lookUp);
    // A null controller leaves the panel without this connection; its handlers test the pointer
    // before each use.
    if (m_controller)
        connect(m_controller, &MeetingInviteConfigController::changed, this, &MeetingInviteConfigPanel::refresh);
    // fireImmediately delivers the present state without waiting for a change, so m_friendsColumn
    // must exist before this call.
    m_scope.listen(
        im::imFriendsProvider,
        [this](const state::AsyncValue<QList<im::ImFriend>> &friendsValue) {
            m_friends = friendsValue;
            rebuildFriends();
        },
        {.fireImmediately = true});
    // Brings the policy, the picker's visibility and the chips to the controller's present state,
    // since changed reports only later edits.
    refresh();
}

// Runs on each change of the controller and once at the end of the constructor. Without a
// controller it leaves the view alone, and the friend rows then come from the provider's listener
// only.
void MeetingInviteConfigPanel::refresh()
{
    if (!m_controller)
        return;
    if (m_policy)
        m_policy->setSelected(m_controller->isInviteOnly() ? 1 : 0);
    // With the open policy the picker is hidden, not emptied: the chips and rows are still rebuilt
    // below and are right when it is shown again.
    m_picker->setVisible(m_pickerOnly || m_controller->isInviteOnly());
    rebuildChips();
    rebuildFriends();
}

// Draws one chip for each invited id, in the controller's order. A controller that has gone counts
// as having no invitees.
void MeetingInviteConfigPanel::rebuildChips()
{
    clearLayout(m_chips->layout());
    const QList<qint64> ids = m_controller ? m_controller->inviteIds() : QList<qint64>();
    for (const qint64 id : ids) {
        // The id is captured by value, so the handler does not depend on the list it came from.
        // The controller is tested again at the click because it can be destroyed while the chip
        // is on screen.
        m_chips->layout()->addWidget(inviteeChip(id, m_controller->inviteLabel(id), [this, id] {
            if (m_controller)
                m_controller->removeInvitee(id);
        }));
    }
    // Without invitees the strip is hidden, so it takes no space in the picker's column.
    m_chips->setVisible(!ids.isEmpty());
}

// Shows one of four views: a loading bar, a failure, an empty line or the rows. The order of the
// tests decides between them, as a loading or failed state may still hold an earlier list.
void MeetingInviteConfigPanel::rebuildFriends()
{
    clearLayout(m_friendsColumn);
    const design::AppTheme &theme = design::currentTheme();
    const QList<im::ImFriend> *friendsList = m_friends.valueOrNull();
    // The bar is for a first load only. A reload that still has its previous friends passes this
    // test and keeps them on screen.
    if (m_friends.isLoading() && !friendsList) {
        auto *bar = new QProgressBar;
        bar->setObjectName(u"meetingInviteFriendsLoading"_s);
        // A range from 0 to 0 turns QProgressBar into a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        m_friendsColumn->addWidget(bar);
        return;
    }
    // A failure is tested before the list, so it replaces the rows even when an older list is
    // held.
    if (m_friends.hasError()) {
        auto *failure = new design::StyledLabel(kit::shownFailureText(m_friends.error()),
                                                theme.text.bodySmall.withColor(theme.colors.error));
        failure->setObjectName(u"meetingInviteFriendsFailure"_s);
        m_friendsColumn->addWidget(failure);
        return;
    }
    if (!friendsList || friendsList->isEmpty()) {
        auto *empty = meetingMutedLine(
            l10n::pick(u"暂无好友，可通过上方查找添加受邀人"_s, u"No friends yet — use search above to add invitees"_s));
        empty->setObjectName(u"meetingInviteFriendsEmpty"_s);
        m_friendsColumn->addWidget(empty);
        return;
    }
    for (const im::ImFriend &friendRow : *friendsList) {
        auto *row = new QWidget;
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 4, 0, 4);
        rowColumn->setSpacing(0);
        auto *check = new design::AppCheckBox(friendRow.displayTitle());
        check->setObjectName(u"meetingInviteFriend%1"_s.arg(friendRow.id));
        check->setCheckable(true);
        // Set before toggled is connected. The other way round, drawing an invited friend would
        // emit toggled and call the controller from within a rebuild.
        check->setChecked(m_controller && m_controller->isInvited(friendRow.id));
        // The friend is copied into the handler, because m_friends can be replaced while the row
        // is still alive.
        connect(check, &QAbstractButton::toggled, this, [this, friendRow](bool selected) {
            if (m_controller)
                m_controller->toggleFriend(friendRow, selected);
        });
        rowColumn->addWidget(check);
        // Numbers below 1 count as absent: a friend with 0 gets the check box alone.
        if (friendRow.publicUserNo >= 1) {
            auto *number = new design::StyledLabel(l10n::pick(u"数字身份："_s, u"Public ID: "_s)
                                                       + QString::number(friendRow.publicUserNo),
                                                   theme.text.bodySmall.withColor(design::onSurfaceVariant()));
            number->setContentsMargins(26, 0, 0, 0);
            rowColumn->addWidget(number);
        }
        m_friendsColumn->addWidget(row);
    }
}

// Looks up the typed text and adds one user to the controller. No match gives a notice, one match
// is taken at once, and several are offered in a sheet. The typed text is cleared only after a
// user was chosen, so it stays for correction after an empty result, a cancelled choice or a
// failure.
QCoro::Task<> MeetingInviteConfigPanel::_runLookup()
{
    const QString query = m_lookup->text().trimmed();
    // The length is taken after trimming, so " a " counts as 1 and is dropped without a notice.
    if (query.size() < 2)
        co_return;
    m_lookup->clearFocus();
    // Taken before the first wait; after each co_await it tells whether the panel still exists and
    // its members may be touched.
    const auto self = navigation::ownerGuard(this);
    try {
        const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
        auto lookingUp = repository.lookupInviteUsers(query);
        const QList<MeetingInviteLookupUser> users = co_await lookingUp;
        if (!self)
            co_return;
        if (users.isEmpty()) {
            kit::showNotice(this, l10n::pick(u"未找到用户"_s, u"No user found"_s));
            co_return;
        }
        MeetingInviteLookupUser chosen = users.first();
        if (users.size() > 1) {
            // The entries follow the order of users, which is why the index from the sheet can be
            // used on users directly. A blank full name is replaced by the login id in the title.
            QList<kit::SheetEntry> entries;
            for (const MeetingInviteLookupUser &user : users)
                entries.append({.tile = {.title = user.fullName.trimmed().isEmpty() ? user.loginId : user.fullName.trimmed(),
                                         .subtitle = user.loginId}});
            auto choosing = kit::showActionSheet(this, entries);
            const int index = co_await choosing;
            // The sheet is a second wait, so the panel is tested again. A negative index means
            // that nothing was picked.
            if (!self || index < 0)
                co_return;
            chosen = users.at(index);
        }
        if (m_controller)
            m_controller->addLookupUser(chosen);
        m_lookup->clear();
    } catch (...) {
        // Failures of the lookup and of the sheet both end here; once the panel has gone they are
        // dropped, as there is nowhere to show them.
        if (self)
            kit::showNotice(this, kit::shownFailureText(std::current_exception()));
    }
}

} // namespace velmora::meeting
