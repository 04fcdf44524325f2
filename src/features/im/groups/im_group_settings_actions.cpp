// The group management page's settings: rename, the avatar, mute-all, this device's message mute, the
// administrators' switches, the auto-delete time, leaving and dissolving.

#include "features/im/groups/im_group_manage_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/friends/im_friend_widgets.h"
#include "features/im/groups/im_group_picture.h"
#include "features/im/groups/im_group_text_dialog.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/platform/platform_providers.h"
#include "core/state/container_deferral.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/content/message_ttl.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/confirmed_action.h"
#include "screen_kit/deferral.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QLineEdit>

#include <memory>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// "修改群名称": the name field (focused at once) with "取消" and "保存"; "保存" and Enter close the
// dialog with the trimmed text.
QWidget *renameDialog(const QString &name)
{
    // Created without a parent; it is handed to the dialog through the laid-out field.
    auto *edit = new QLineEdit(name);
    edit->setObjectName(u"groupRenameField"_s);
    const ImGroupTextDialog dialog = imGroupTextDialog({.name = u"groupRename"_s,
                                                        .title = u"修改群名称"_s,
                                                        .field = imFriendLineField(edit, u"请输入新的群名称"_s, std::nullopt),
                                                        .focus = edit,
                                                        .text = [edit] { return edit->text(); }});
    // Enter goes through the button's click, so both ways of saving share the same trimming and
    // closing code.
    QObject::connect(edit, &QLineEdit::returnPressed, dialog.save, &QAbstractButton::click);
    return dialog.content;
}

// The request that changes the group's values in `patch`.
std::function<QCoro::Task<>(const ImRepository &)> patchRequest(qint64 conversationId, ImGroupPatch patch)
{
    // The returned function owns its copy of the patch, so it can be stored in an action and
    // called after the caller's values are gone.
    return [conversationId, patch = std::move(patch)](const ImRepository &repository) {
        return repository.patchGroup(conversationId, patch);
    };
}

} // namespace

// Sends the action's request, then brings the app up to date in two independent parts: the
// conversation list (and, when asked, the cached group detail) for as long as the window exists,
// and this page's own data for as long as the page exists. A failing request throws out of here
// before either part, so nothing is reloaded and the caller reports the error.
QCoro::Task<> ImGroupManagePage::requestAndReload(Action action)
{
    auto self = navigation::ownerGuard(this);
    // The window can outlive the page. Guarding the two separately lets the list refresh happen
    // even when the user left the page during the request.
    QPointer<QWidget> window(this->window());
    // Taken before the first suspension, because the members can't be read once the page has been
    // destroyed.
    state::ProviderContainer &container = m_container;
    const qint64 conversationId = m_convId;
    auto request = action.request(container.read(imRepositoryProvider));
    co_await request;
    if (window)
        state::defer(container, [conversationId, alsoDetail = action.refreshGroupDetail](state::ProviderContainer &c) {
            imReloadConversationList(c);
            if (alsoDetail)
                c.invalidate(imGroupDetailProvider(conversationId));
        });
    if (self) {
        auto reloading = _reload();
        co_await reloading;
    }
}

// Brackets `work` with beginBusy and endBusy on success and on failure alike. A QCoro task starts
// running at the call, so the page is already busy when control first returns to the caller.
// `work` is a by-value parameter, which keeps its captures alive in this coroutine's frame until
// the task ends.
QCoro::Task<> ImGroupManagePage::whileBusy(std::function<QCoro::Task<>()> work)
{
    const auto self = navigation::ownerGuard(this);
    beginBusy();
    try {
        auto running = work();
        co_await running;
    } catch (...) {
        // endBusy is a member call, so it is skipped when the page went away during the work.
        if (self)
            endBusy();
        // Rethrown so that the caller can turn the failure into a notice.
        throw;
    }
    if (self)
        endBusy();
}

// The path for settings that need no confirmation: check the right, run the request while busy,
// then show the outcome. Exceptions end here, so the setting methods that await it don't need
// their own handling. If the page is gone, the outcome is dropped without a notice.
QCoro::Task<> ImGroupManagePage::runAction(Action action)
{
    // Checked at the moment of running and not only when the control was drawn, since the viewer's
    // right may have changed while a dialog or picker was open.
    if (!action.allowed())
        co_return;
    auto self = navigation::ownerGuard(this);
    try {
        auto running = whileBusy([this, action] { return requestAndReload(action); });
        co_await running;
        if (self)
            kit::showNotice(this, action.successNotice);
    } catch (...) {
        if (self)
            kit::showNotice(this, action.failurePrefix + kit::serviceTextOrStatus(std::current_exception()));
    }
}

// Same request and busy handling as runAction, but handed to kit::runConfirmedAction as callbacks
// together with the dialog's texts. The right is checked here, before asking, and `allowed` is
// passed on as `stillAllowed` so that it can be checked again later.
QCoro::Task<> ImGroupManagePage::runConfirmedAction(Confirmation confirmation, Action action)
{
    if (!action.allowed())
        co_return;
    kit::ConfirmedAction confirmed;
    confirmed.title = confirmation.title;
    confirmed.text = confirmation.message;
    confirmed.confirmLabel = confirmation.confirmLabel;
    confirmed.stillAllowed = action.allowed;
    // The inner lambda is the work that whileBusy holds; both lambdas copy the action, so neither
    // refers to this coroutine's parameters.
    confirmed.call = [this, action] { return whileBusy([this, action] { return requestAndReload(action); }); };
    confirmed.successNotice = action.successNotice;
    confirmed.standardNotice = true;
    // Captures just the prefix; the failure arrives as an exception_ptr and its text is worked out
    // when the notice is needed.
    confirmed.failureNotice = [prefix = action.failurePrefix](std::exception_ptr failure) {
        return prefix + kit::serviceTextOrStatus(failure);
    };
    auto running = kit::runConfirmedAction(this, m_container, std::move(confirmed));
    co_await running;
}

// Asks for the new name and leaves the saving to _renameApply. Without a modal host or the right
// to rename it does nothing.
QCoro::Task<> ImGroupManagePage::_rename()
{
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host || !mayUse(ImGroupControl::rename))
        co_return;
    auto self = navigation::ownerGuard(this);
    auto asking = host->showDialog(renameDialog(m_detail->name));
    const std::any answer = co_await asking;
    // The pointer form of any_cast gives null instead of throwing when the answer holds no text,
    // as after "取消". An entry of "  Team  " arrives as "Team", while one of only spaces arrives
    // empty and is dropped, so a blank name is never sent.
    const QString *name = std::any_cast<QString>(&answer);
    if (!self || !name || name->isEmpty())
        co_return;
    // `name` points into `answer`, which dies with this coroutine, so the deferred call captures a
    // copy of the text.
    kit::defer(this, [this, name = *name] { async::fireAndForget(_renameApply(name), "im_groups"); });
}

// The patch names just the new name. runAction checks the right again, because it could have
// changed since the dialog opened.
QCoro::Task<> ImGroupManagePage::_renameApply(QString name)
{
    auto running = runAction({.allowed = allowedTo(ImGroupControl::rename),
                        .request = patchRequest(m_convId, {.name = name}),
                        .successNotice = u"群名称已更新"_s,
                        .failurePrefix = u"保存失败："_s});
    co_await running;
}

// Builds the avatar sheet's entries and callbacks; imRunGroupPictureSheet shows it and runs the
// choice. The callbacks may capture `this` because the same page is passed as the sheet's owner,
// and they aren't called once it is gone.
QCoro::Task<> ImGroupManagePage::_openGroupAvatarSheet()
{
    if (!mayUse(ImGroupControl::avatar))
        co_return;
    const QColor error = design::currentTheme().colors.error;
    auto running = imRunGroupPictureSheet(
        this, {.pick = {.icon = design::Icon::photoLibrary, .title = u"从相册选择"_s},
               .clear = {.icon = design::Icon::hideImage, .iconColor = error, .title = u"清除群头像"_s, .titleColor = error},
               .clearable = !m_detail->avatarUrl.trimmed().isEmpty(),
               .onPick = [this] { return _pickAndUploadGroupAvatar(); },
               .onClear = [this] { return _clearGroupAvatar(); }});
    co_await running;
}

// Picks a file, then uploads and sets it as one action, so the busy state and the notices cover
// image preparation, upload and patch together, but not the time spent in the picker.
QCoro::Task<> ImGroupManagePage::_pickAndUploadGroupAvatar()
{
    platform::FileSelectionPlugin *picker = m_container.read(platform::fileSelectionPluginProvider);
    // A conversation id below 1 or a null picker ends this quietly, before a dialog opens.
    if (m_convId < 1 || !picker || !mayUse(ImGroupControl::avatar))
        co_return;
    auto self = navigation::ownerGuard(this);
    auto picking = imPickGroupPicture(*picker, u"选择群头像"_s);
    const std::optional<platform::SelectedFile> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // The id and the path are copied into the request, so it reads nothing from the page while it
    // runs. An unreadable picture throws inside the request and is reported under this failure
    // prefix.
    auto running = runAction({.allowed = allowedTo(ImGroupControl::avatar),
                        .request = [id = m_convId, path = picked->path](const ImRepository &repository) {
                            return imSetGroupPicture(repository, id, ImGroupPicture::avatar, path);
                        },
                        .successNotice = u"群头像已更新"_s,
                        .failurePrefix = u"设置失败："_s,
                        .refreshGroupDetail = true});
    co_await running;
}

// Asks for no confirmation. The right is checked by runAction, and the group detail is invalidated
// because it carries the avatar URL that the sheet reads.
QCoro::Task<> ImGroupManagePage::_clearGroupAvatar()
{
    if (m_convId < 1)
        co_return;
    auto running = runAction({.allowed = allowedTo(ImGroupControl::avatar),
                        .request = patchRequest(m_convId, {.avatarUrl = QString()}),
                        .successNotice = u"已清除群头像"_s,
                        .refreshGroupDetail = true});
    co_await running;
}

// The new value comes from the switch and is sent as given; it isn't computed from the loaded
// detail. The page shows the stored state again after the reload that follows the request.
QCoro::Task<> ImGroupManagePage::_toggleMuteAll(bool on)
{
    auto running = runAction({.allowed = allowedTo(ImGroupControl::muteAll),
                        .request = patchRequest(m_convId, {.muteAll = on}),
                        .successNotice = on ? u"已开启全员禁言"_s : u"已关闭全员禁言"_s});
    co_await running;
}

// Goes through the muted-conversations notifier and not through runAction: no group patch is sent,
// the page doesn't turn busy or reload, and success shows no notice. Failures are caught here,
// since nothing else would report them.
QCoro::Task<> ImGroupManagePage::_setMessageMute(bool on)
{
    if (m_convId < 1 || !mayUse(ImGroupControl::messageMute))
        co_return;
    auto self = navigation::ownerGuard(this);
    try {
        auto setting = m_container.notifier(imMessageMutedConversationIdsProvider).setMuted(m_convId, on);
        co_await setting;
    } catch (...) {
        if (self)
            kit::showNotice(this, u"操作失败："_s + kit::serviceTextOrStatus(std::current_exception()));
    }
}

// A patch of one value through runAction, so a viewer without the memberInvite right sends
// nothing.
QCoro::Task<> ImGroupManagePage::_toggleAllowMemberInvite(bool on)
{
    auto running = runAction({.allowed = allowedTo(ImGroupControl::memberInvite),
                        .request = patchRequest(m_convId, {.allowMemberInvite = on}),
                        .successNotice = on ? u"已允许成员邀请"_s : u"已关闭成员邀请"_s});
    co_await running;
}

// Works like the invite switch, under its own right, contactVisibility.
QCoro::Task<> ImGroupManagePage::_toggleAllowViewMemberContact(bool on)
{
    auto running = runAction({.allowed = allowedTo(ImGroupControl::contactVisibility),
                        .request = patchRequest(m_convId, {.allowViewMemberContact = on}),
                        .successNotice = on ? u"已允许查看成员联系方式"_s : u"已隐藏成员联系方式"_s});
    co_await running;
}

// Offers the preset times and passes the chosen one to _setGroupMessageTtl. The entries are
// appended in the order of the presets, and that order is what links a row back to its value.
QCoro::Task<> ImGroupManagePage::_chooseGroupMessageTtl()
{
    if (!mayUse(ImGroupControl::messageTtl))
        co_return;
    // As the conversation menu does: the row of the group's time is checked, none when it is no preset.
    const qint64 shown = m_detail->messageTtlSeconds;
    const QList<ImMessageTtlPreset> &presets = imMessageTtlPresets();
    QList<kit::SheetEntry> entries;
    for (const ImMessageTtlPreset &preset : presets)
        entries.append({.tile = {.icon = preset.seconds == shown ? std::optional(design::Icon::check) : std::nullopt,
                                 .title = preset.label}});
    auto self = navigation::ownerGuard(this);
    auto choosing = kit::showActionSheet(this, entries);
    const int choice = co_await choosing;
    // The choice is an index into the presets: choosing row 2 sends presets[2].seconds. An index
    // outside the list is ignored, which covers a sheet that ended without a choice.
    if (!self || choice < 0 || choice >= presets.size())
        co_return;
    auto setting = _setGroupMessageTtl(presets[choice].seconds);
    co_await setting;
}

// The group detail is invalidated too, because the sheet takes its checked row from the time
// stored there.
QCoro::Task<> ImGroupManagePage::_setGroupMessageTtl(qint64 seconds)
{
    auto running = runAction({.allowed = allowedTo(ImGroupControl::messageTtl),
                        .request = patchRequest(m_convId, {.messageTtlSeconds = seconds}),
                        .successNotice = u"已更新消息保留时间："_s + imMessageTtlLabel(seconds),
                        .refreshGroupDetail = true});
    co_await running;
}

// Shared course of leaving and dissolving; `departure` supplies the right, the texts and the
// request. It uses whileBusy directly and not requestAndReload, so the page isn't reloaded for a
// group the viewer has just left or dissolved. The list refresh and the navigation are passed as
// separate callbacks.
QCoro::Task<> ImGroupManagePage::depart(Departure departure)
{
    if (!mayUse(departure.right))
        co_return;
    const qint64 conversationId = m_convId;
    kit::ConfirmedAction action;
    action.title = departure.title;
    action.text = departure.message;
    action.confirmLabel = departure.confirmLabel;
    // Asks for the right anew at each call, so a role that changed while the dialog was open is
    // noticed.
    action.stillAllowed = [this, right = departure.right] { return mayUse(right); };
    action.call = [this, request = departure.request] {
        return whileBusy([this, request] { return request(m_container.read(imRepositoryProvider)); });
    };
    // The list forgets the group even when the page was left meanwhile.
    action.refresh = [](state::ProviderContainer &c) { imReloadConversationList(c); };
    action.successNotice = departure.successNotice;
    action.standardNotice = true;
    action.failureNotice = [prefix = departure.failurePrefix](std::exception_ptr failure) {
        return prefix + kit::serviceTextOrStatus(failure);
    };
    // Takes the viewer off the pages of a group that is no longer theirs. It looks one entry below
    // the top of the stack to see whether this group's chat would otherwise reappear.
    action.afterSuccess = [this, conversationId] {
        navigation::AppRouter *router = navigation::NavigatorView::routerOf(this);
        if (!router)
            return;
        const std::vector<const navigation::RouteEntry *> stack = router->entries();
        // The size is unsigned, so it must be tested first: with one entry, size - 2 would wrap to
        // a huge index. With entries list, chat, manage, the size is 3 and stack[1] is the chat.
        const bool chatBelow = stack.size() >= 2 && imIsGroupChatLocation(stack[stack.size() - 2]->location, conversationId);
        if (chatBelow) {
            // One pop for this page and one for the chat beneath it, which keeps whatever lay
            // below, such as the list. Without that chat below, the router goes to "/im" instead.
            router->pop();
            router->pop();
        } else {
            router->go(u"/im"_s);
        }
    };
    auto running = kit::runConfirmedAction(this, m_container, std::move(action));
    co_await running;
}

// The request captures the id by value, so it doesn't read the page when it runs.
QCoro::Task<> ImGroupManagePage::_leaveGroup()
{
    auto running = depart({.right = ImGroupControl::leave,
                     .title = u"退出群聊"_s,
                     .message = u"退出后将无法接收本群消息，确定退出？"_s,
                     .confirmLabel = u"退出"_s,
                     .request = [id = m_convId](const ImRepository &repository) { return repository.leaveGroup(id); },
                     .successNotice = u"已退出群聊"_s,
                     .failurePrefix = u"退出失败："_s});
    co_await running;
}

// Differs from leaving in the right it needs and in the repository call, which ends the group for
// all members.
QCoro::Task<> ImGroupManagePage::_dissolveGroup()
{
    auto running = depart({.right = ImGroupControl::dissolve,
                     .title = u"解散群聊"_s,
                     .message = u"解散后所有成员将被移出，群内记录将被删除，且不可恢复。确定解散？"_s,
                     .confirmLabel = u"解散"_s,
                     .request = [id = m_convId](const ImRepository &repository) { return repository.dissolveGroup(id); },
                     .successNotice = u"群已解散"_s,
                     .failurePrefix = u"操作失败："_s});
    co_await running;
}

} // namespace velmora::im
