// The group management page's member list: the rows, each member's menu and its entries, and inviting
// friends into the group.

#include "features/im/groups/im_group_manage_page.h"

#include "features/im/content/text_cuts.h"
#include "features/im/friends/im_friend_rules.h"
#include "features/im/groups/im_group_invite_friends_sheet.h"
#include "features/im/groups/im_group_member_list_view.h"
#include "features/im/groups/im_group_member_sheet.h"

#include "core/navigation/page.h"
#include "design_system/components/modal_host.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/action_sheet.h"
#include "features/im/application/im_state_providers.h"

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Builds the look of one menu entry. It carries no id of its action: _openMemberMenu finds the
// action again by the entry's position in the list. Only removal is drawn in the error colour.
kit::SheetEntry menuEntry(ImGroupMemberAction action)
{
    const QColor error = design::currentTheme().colors.error;
    switch (action) {
    case ImGroupMemberAction::remove:
        return {.tile = {.icon = design::Icon::logout, .iconColor = error, .title = u"移出群聊"_s, .titleColor = error}};
    case ImGroupMemberAction::mute:
        return {.tile = {.icon = design::Icon::volumeOff, .title = u"禁言"_s}};
    case ImGroupMemberAction::unmute:
        return {.tile = {.icon = design::Icon::volumeUp, .title = u"取消禁言"_s}};
    case ImGroupMemberAction::transfer:
        return {.tile = {.icon = design::Icon::swapHoriz, .title = u"转让群主"_s}};
    case ImGroupMemberAction::makeAdmin:
        return {.tile = {.icon = design::Icon::shield, .title = u"设为管理员"_s}};
    case ImGroupMemberAction::takeAdmin:
        return {.tile = {.icon = design::Icon::removeModerator, .title = u"取消管理员"_s}};
    }
    return {};
}

// Falls back to "?" when the name yields no first character, for instance when both display name
// and login id are empty, so that the avatar circle is not left blank.
QString memberLetter(const QString &shownName)
{
    const QString letter = imFirstCharacter(shownName);
    return letter.isEmpty() ? u"?"_s : letter;
}

} // namespace

// Gives one row per member in the order of m_detail->members, members who left included. Nothing
// is skipped, so a row's index is also the member's index in the detail the rows were made from;
// leaving members out here would break that match.
QList<ImGroupMemberRow> ImGroupManagePage::memberRows() const
{
    QList<ImGroupMemberRow> rows;
    if (!m_detail)
        return rows;
    // Read once, so that every row is judged for the same viewer. While the id is unknown the
    // rights are empty, and each row shows a chevron instead of a menu button.
    const std::optional<qint64> viewer = knownViewerId();
    rows.reserve(m_detail->members.size());
    for (const ImGroupMember &member : m_detail->members) {
        const QString name = imGroupMemberShownName(member);
        rows.append({.letter = memberLetter(name),
                     .title = name,
                     .subtitle = imGroupMemberCardSubtitle(*m_detail, member, viewer),
                     .hasMenu = imGroupMemberRights(*m_detail, member, viewer).any()});
    }
    return rows;
}

// Hands out a copy, so a coroutine can keep using the member across a wait even if m_detail is
// replaced meanwhile. Empty when no detail is loaded or the id is no longer in the list.
std::optional<ImGroupMember> ImGroupManagePage::memberById(qint64 userId) const
{
    if (!m_detail)
        return std::nullopt;
    for (const ImGroupMember &member : m_detail->members) {
        if (member.userId == userId)
            return member;
    }
    return std::nullopt;
}

// Returns a check to be run later, not an answer. Each call looks the member up again and rebuilds
// the menu from the detail held at that moment: if the member has been muted since the menu was
// opened, the menu now holds unmute, and the check for mute gives false. The lambda keeps the
// page's pointer, so it must not be called after the page is gone.
std::function<bool()> ImGroupManagePage::allowedOver(qint64 userId, ImGroupMemberAction action) const
{
    return [this, userId, action] {
        const std::optional<ImGroupMember> member = memberById(userId);
        if (!member)
            return false;
        // Dereferencing m_detail is fine here, because memberById returns a member only when a
        // detail is loaded.
        const ImGroupMemberRights rights = imGroupMemberRights(*m_detail, *member, knownViewerId());
        return imGroupMemberMenu(rights, member->muted).contains(action);
    };
}

QCoro::Task<> ImGroupManagePage::_openMemberDetailSheet(qint64 userId)
{
    // A tap can refer to a member who has since gone from the detail, and no sheet opens while the
    // page is busy.
    const std::optional<ImGroupMember> member = memberById(userId);
    if (!member || isBusy())
        co_return;
    auto showing = showImGroupMemberSheet(this, m_container, *m_detail, *member, m_title, knownViewerId());
    co_await showing;
}

// Turns the rights over one member into a sheet of entries, waits for the choice, and passes it to
// the coroutine that carries it out. Nothing opens when the viewer has no rights over the member.
QCoro::Task<> ImGroupManagePage::_openMemberMenu(qint64 userId)
{
    const std::optional<ImGroupMember> member = memberById(userId);
    if (!member || isBusy())
        co_return;
    const QList<ImGroupMemberAction> actions =
        imGroupMemberMenu(imGroupMemberRights(*m_detail, *member, knownViewerId()), member->muted);
    if (actions.isEmpty())
        co_return;
    // Filled in the same order as actions, since the sheet's answer is used as an index into
    // actions. Sorting or filtering only one of the two lists would run a different action from
    // the one tapped.
    QList<kit::SheetEntry> entries;
    for (ImGroupMemberAction action : actions)
        entries.append(menuEntry(action));
    // The page can be destroyed while the sheet is open, so the guard is taken before the wait and
    // tested before any member is touched again.
    auto self = navigation::ownerGuard(this);
    auto choosing = kit::showActionSheet(this, entries);
    // The answer is a position in the list, not an ImGroupMemberAction value. For an owner looking
    // at an unmuted plain member the list is remove, mute, transfer, makeAdmin, so 2 means
    // transfer although that enumerator's value is 3. A negative answer ends the menu without an
    // action.
    const int choice = co_await choosing;
    if (!self || choice < 0 || choice >= actions.size())
        co_return;
    switch (actions[choice]) {
    case ImGroupMemberAction::remove: {
        auto removing = _removeMember(userId);
        co_await removing;
        break;
    }
    case ImGroupMemberAction::mute:
    case ImGroupMemberAction::unmute: {
        auto muting = _setMemberMuted(userId, actions[choice] == ImGroupMemberAction::mute);
        co_await muting;
        break;
    }
    case ImGroupMemberAction::transfer: {
        auto transferring = _transferOwnerTo(userId);
        co_await transferring;
        break;
    }
    case ImGroupMemberAction::makeAdmin:
    case ImGroupMemberAction::takeAdmin: {
        auto changing = _setMemberRole(userId, actions[choice] == ImGroupMemberAction::makeAdmin ? u"admin"_s : u"member"_s);
        co_await changing;
        break;
    }
    }
}

QCoro::Task<> ImGroupManagePage::_removeMember(qint64 userId)
{
    auto running = confirmMemberAction(userId, ImGroupMemberAction::remove);
    co_await running;
}

// Runs without a confirmation, unlike removal and transfer. The check follows the direction:
// muting is allowed only while the member's menu offers mute, so a member who is already muted
// does not pass it.
QCoro::Task<> ImGroupManagePage::_setMemberMuted(qint64 userId, bool muted)
{
    auto running = runAction({.allowed = allowedOver(userId, muted ? ImGroupMemberAction::mute : ImGroupMemberAction::unmute),
                              .request = [id = m_convId, userId, muted](const ImRepository &repository) {
                                  // Uses only captured copies, so building the request does not
                                  // read the page.
                                  return repository.setGroupMemberMuted(id, userId, muted);
                              },
                              .successNotice = muted ? u"已禁言"_s : u"已取消禁言"_s});
    co_await running;
}

QCoro::Task<> ImGroupManagePage::_transferOwnerTo(qint64 userId)
{
    auto running = confirmMemberAction(userId, ImGroupMemberAction::transfer);
    co_await running;
}

// Shared by removal and ownership transfer, the two actions that ask first. Every action other
// than remove is handled as a transfer, in the question as well as in the request, so callers must
// pass only these two.
QCoro::Task<> ImGroupManagePage::confirmMemberAction(qint64 userId, ImGroupMemberAction action)
{
    const std::optional<ImGroupMember> member = memberById(userId);
    if (!member)
        co_return;
    const QString name = imGroupMemberShownName(*member);
    const bool remove = action == ImGroupMemberAction::remove;
    const Confirmation confirmation =
        remove ? Confirmation{u"移出群聊"_s, u"确定将「"_s + name + u"」移出本群？"_s, u"移出"_s}
               : Confirmation{u"转让群主"_s, u"确定将群主转让给「"_s + name + u"」？转让后您将变为普通成员。"_s, u"转让"_s};
    // The question comes from the member as found above, while the permission check looks the
    // member up afresh whenever it is called.
    auto running = runConfirmedAction(
        confirmation,
        {.allowed = allowedOver(userId, action),
         .request = [id = m_convId, userId, remove](const ImRepository &repository) {
             return remove ? repository.removeGroupMember(id, userId) : repository.transferGroupOwner(id, userId);
         },
         .successNotice = remove ? u"已移出"_s : u"已转让群主"_s});
    co_await running;
}

// The role is sent as given, but any value other than "admin" is checked and announced as taking
// the admin role away. It is a by-value parameter so that the string lives in the coroutine's own
// frame.
QCoro::Task<> ImGroupManagePage::_setMemberRole(qint64 userId, QString role)
{
    const bool admin = role == u"admin"_s;
    auto running = runAction({.allowed = allowedOver(userId, admin ? ImGroupMemberAction::makeAdmin : ImGroupMemberAction::takeAdmin),
                              .request = [id = m_convId, userId, role](const ImRepository &repository) {
                                  return repository.setGroupMemberRole(id, userId, role);
                              },
                              .successNotice = admin ? u"已设为管理员"_s : u"已取消管理员"_s});
    co_await running;
}

// Loads the friends, lets the viewer pick from those who are not active members, and sends the
// picked ids in one request. The page and its detail can change at either wait, so they are tested
// again afterwards.
QCoro::Task<> ImGroupManagePage::_inviteMembers()
{
    if (!mayUse(ImGroupControl::inviteMembers))
        co_return;
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    auto self = navigation::ownerGuard(this);
    QList<ImFriend> friends;
    try {
        auto loading = m_container.future(imFriendsProvider);
        friends = co_await loading;
    } catch (...) {
        // No friends to offer: the sheet says so.
    }
    // The guard has to be tested first, because m_detail belongs to the page. The detail is tested
    // again since the check at the top was made before the wait.
    if (!self || !m_detail)
        co_return;
    // Holds active members only. If member 5 is active and member 8 has left, the set is {5} and
    // friend 8 is still offered.
    QSet<qint64> present;
    for (const ImGroupMember &member : m_detail->members) {
        if (member.membershipActive)
            present.insert(member.userId);
    }
    auto *sheet = new ImGroupInviteFriendsSheet(imGroupInviteCandidates(friends, present));
    auto showing = host->showSheet(sheet, {.maxHeightFraction = 0.9});
    const std::any result = co_await showing;
    // The pointer form of any_cast gives null instead of throwing when the sheet closed with no
    // value or one of another type. The pointer refers into result, so the ids are copied into the
    // request below.
    const QList<qint64> *chosen = std::any_cast<QList<qint64>>(&result);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    auto running = runAction({.allowed = allowedTo(ImGroupControl::inviteMembers),
                              .request = [id = m_convId, ids = *chosen](const ImRepository &repository) {
                                  return repository.addGroupMembers(id, ids);
                              },
                              .successNotice = u"已发送邀请"_s,
                              .failurePrefix = u"邀请失败："_s});
    co_await running;
}

} // namespace velmora::im
