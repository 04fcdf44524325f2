/*
 * Builds one group's management page and keeps it in step with loading, the viewer's profile, the
 * muted set and running requests. _reload() asks the service and moves m_load; showState() then
 * picks one of four stacked panes and, for a loaded group, has buildContent() make the content
 * anew. buildContent() files the restricted controls in m_controls, and applyLooks() afterwards
 * decides which are shown and enabled, so beginBusy() and endBusy() can change looks without a
 * rebuild. _reload() and the provider listeners check an owner guard before touching members,
 * since the page may be gone by then.
 */
#include "features/im/groups/im_group_manage_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/groups/im_group_manage_widgets.h"
#include "features/im/groups/im_group_member_list_view.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/network/http_request_error.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"
#include "screen_kit/veil.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/content/message_ttl.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Equal stretches above and below keep `inner` in the middle at any height. The box has no parent
// yet; the layout it is added to gives it one.
QWidget *centred(QWidget *inner)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(inner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// Sets the starting value with setChecked(), which does not emit clicked(), so building a tile
// starts no request even though the page connected the switch beforehand.
kit::Tile *switchTile(kit::TileArgs args, design::AppSwitch *toggle, bool on)
{
    toggle->setCheckable(true);
    toggle->setChecked(on);
    args.subtitleLines = 3;
    args.trailing = toggle;
    return new kit::Tile(std::move(args));
}

} // namespace

// The order in which panes join m_stack matters, because showState() picks them by number: 0
// spinner, 1 failure, 2 content, 3 blank. m_convId is parsed from the member text, not from the
// parameter, which has been moved from by then; this relies on m_conversationIdText being declared
// before m_convId.
ImGroupManagePage::ImGroupManagePage(state::ProviderContainer &container, QString conversationId, QString title,
                                     QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_conversationIdText(std::move(conversationId))
    , m_title(std::move(title))
    , m_convId(imGroupConversationId(m_conversationIdText))
{
    setObjectName(u"ImGroupManagePage"_s);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    auto *spinner = new design::Spinner;
    spinner->setObjectName(u"groupLoading"_s);
    m_stack->addWidget(centred(spinner));

    // The failure's text says what failed, so the pane has no heading of its own.
    m_failure = new kit::PlaceholderPane(
        {.icon = design::Icon::cloudOff, .onRetry = [this] { async::fireAndForget(_reload(), "im_groups"); }});
    m_failure->setObjectName(u"groupLoadError"_s);
    m_failure->retryButton()->setObjectName(u"groupRetry"_s);
    m_failure->setMessage(QString())->setObjectName(u"groupLoadErrorText"_s);
    m_stack->addWidget(m_failure);

    m_scroll = kit::scrollBody(new QWidget);
    m_scroll->setObjectName(u"groupContent"_s);
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(new QWidget); // neither a group nor a failure

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(new design::AppTopBar(u"群管理"_s), body));
    m_veil = new kit::BusyVeil(u"groupBusyVeil"_s, this);
    m_veil->hide();

    // fireImmediately runs this once during construction, when m_messageMute is still null. The
    // value is then only stored, and buildContent() reads it when it makes the switch.
    scope().listen(
        imMessageMutedConversationIdsProvider,
        [self = navigation::ownerGuard(this)](const state::AsyncValue<ImMutedConversationIds> &value) {
            if (!self)
                return;
            const auto &muted = value.value();
            // No muted set yet gives nullopt rather than false; the switch shows both as off.
            self->m_messageMuted = muted ? std::optional<bool>(muted->contains(self->m_convId)) : std::nullopt;
            self->showMessageMute();
        },
        {.fireImmediately = true});
    // The rights follow the profile: a viewer id that arrives late changes what the page offers.
    scope().listen(auth::authProfileProvider, [self = navigation::ownerGuard(this)](const auto &) {
        // Rebuilds only over a finished load. While one is under way nothing is needed here,
        // because the showState() that ends it reads the viewer's id afresh.
        if (self && self->m_detail && self->m_load.isDone())
            self->showState();
    });
    showState();
    async::fireAndForget(_reload(), "im_groups");
}

// Calls showState() twice: once for the spinner or an immediate failure, once for the outcome. A
// failed or empty answer leaves m_detail as it was, so after an earlier success rights() and
// mayUse() still answer from the old group while the failure pane is up.
QCoro::Task<> ImGroupManagePage::_reload()
{
    const bool asking = m_load.start(m_convId);
    showState();
    // A route text such as "abc" gives the id 0; start() has then already set the error shown
    // above, and no request is sent.
    if (!asking)
        co_return;
    // Taken before the wait, because the page can be destroyed during it; each path that resumes
    // tests `self` before touching a member.
    auto self = navigation::ownerGuard(this);
    const qint64 conversationId = m_convId;
    try {
        const ImRepository repository = m_container.read(imRepositoryProvider);
        auto loading = repository.getGroupDetail(conversationId);
        std::optional<ImGroupDetail> detail = co_await loading;
        if (!self)
            co_return;
        m_load.finish(detail.has_value());
        if (detail)
            m_detail = std::move(detail); // else the group loaded before stays
    } catch (const network::HttpRequestError &) {
        if (!self)
            co_return;
        // Only a failed HTTP request gets the "加载失败：" prefix; other exceptions show their text
        // alone. The exception has to be fetched inside the handler, where
        // std::current_exception() still refers to it.
        m_load.fail(u"加载失败："_s + kit::serviceTextOrStatus(std::current_exception()));
    } catch (...) {
        if (!self)
            co_return;
        m_load.fail(kit::serviceTextOrStatus(std::current_exception()));
    }
    // Reached only with the page alive, as every branch above returns when the guard is empty.
    showState();
}

QString ImGroupManagePage::_subManageUri(const QString &segment) const
{
    return imGroupSubPageLocation(m_conversationIdText, segment, m_title);
}

// Two checks are needed: `user` says the profile has a value, `*user` that the value holds a user.
// Without either the id is 0, which is not a known viewer.
qint64 ImGroupManagePage::viewerId() const
{
    const auto profile = m_container.read(auth::authProfileProvider);
    const auto &user = profile.value();
    return user && *user ? (*user)->id : 0;
}

std::optional<qint64> ImGroupManagePage::knownViewerId() const
{
    const qint64 id = viewerId();
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

// Worked out on each call and not stored, so a new group or a late profile counts at once. Without
// a group every right is false.
ImGroupViewerRights ImGroupManagePage::rights() const
{
    return m_detail ? imGroupViewerRights(*m_detail, viewerId()) : ImGroupViewerRights{};
}

// Passes false for busy, so a running request never takes a right away: with m_busyCount at 1 the
// leave button is drawn disabled, yet mayUse(leave) stays true.
bool ImGroupManagePage::mayUse(ImGroupControl control) const
{
    return m_detail && imGroupControlLook(control, rights(), false).enabled;
}

// The closure asks mayUse() when it is called, not when it is made, so it sees rights lost in
// between. It holds a bare `this` and must not be called once the page is gone.
std::function<bool()> ImGroupManagePage::allowedTo(ImGroupControl control) const
{
    return [this, control] { return mayUse(control); };
}

// Counts rather than flags, because requests can overlap: after two calls here, one endBusy()
// leaves 1 and the controls stay disabled. Each call needs exactly one endBusy().
void ImGroupManagePage::beginBusy()
{
    ++m_busyCount;
    applyLooks();
}

void ImGroupManagePage::endBusy()
{
    // Stops at 0, since a count of -1 would make the next beginBusy() reach only 0 and leave the
    // page looking idle during a request.
    m_busyCount = std::max(0, m_busyCount - 1);
    applyLooks();
}

// The order of the tests is the precedence: loading hides everything else, and a failure wins over
// a group kept from before. Only the group branch replaces the content; during a reload the old
// widgets stay in m_scroll behind the spinner, so their scroll position is still there to be read.
void ImGroupManagePage::showState()
{
    if (m_load.isLoading()) {
        m_stack->setCurrentIndex(0);
    } else if (!m_load.error().isEmpty()) {
        m_failure->setMessage(m_load.error());
        m_stack->setCurrentIndex(1);
    } else if (m_detail) {
        // Read before the old content is taken out and put back once the new content is in, so a
        // reload after a change does not throw the user back to the top. The scroll bar clamps the
        // value to its range.
        const int scrolled = m_scroll->verticalScrollBar()->value();
        // These point into the content about to be deleted, so they are dropped first;
        // buildContent() fills them again.
        m_controls.clear();
        m_messageMute = nullptr;
        // takeWidget() hands over ownership, so the old content must be deleted here. The deletion
        // is deferred because a signal of one of its own widgets may still be running further up
        // the stack.
        if (QWidget *old = m_scroll->takeWidget())
            old->deleteLater();
        m_scroll->setWidget(buildContent(*m_detail));
        // QScrollArea::setWidget() switches the background fill on, so this has to come after it.
        m_scroll->widget()->setAutoFillBackground(false);
        m_stack->setCurrentIndex(2);
        m_scroll->verticalScrollBar()->setValue(scrolled);
    } else {
        m_stack->setCurrentIndex(3);
    }
    // Freshly built controls carry no rights or busy state until this runs.
    applyLooks();
}

// Builds the whole column from one group and the rights of this moment. Controls the viewer may
// not use are created all the same and filed through `control`; applyLooks() hides or disables
// them. Widgets made without a parent get one from the layout or card that takes them.
QWidget *ImGroupManagePage::buildContent(const ImGroupDetail &detail)
{
    const design::AppTheme &theme = design::currentTheme();
    const ImGroupViewerRights viewer = rights();
    auto *content = new QWidget;
    content->setObjectName(u"groupManageContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 120);
    column->setSpacing(12);
    // Turns a member coroutine without arguments into a tap handler that starts it and does not
    // wait for it.
    const auto act = [this](auto member) {
        return [this, member] { async::fireAndForget((this->*member)(), "im_groups"); };
    };
    const auto toggled = [this](design::AppSwitch *toggle, QCoro::Task<> (ImGroupManagePage::*member)(bool)) {
        // The switch shows the group's value until the group says otherwise.
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle, member](bool on) {
            // clicked() arrives after Qt has flipped the switch, so this flips it back: from off,
            // a tap gives `on` = true, the switch returns to off and the request goes out with
            // true. The connection must stay on clicked(); setChecked() emits toggled() and would
            // call the handler again.
            toggle->setChecked(!on);
            async::fireAndForget((this->*member)(on), "im_groups");
        });
    };
    // Files the widget under its control and returns it, so the call can sit inside the list of a
    // card. A second widget for the same control would replace the first in the map, and
    // applyLooks() would no longer reach that one.
    const auto control = [this](ImGroupControl which, QWidget *widget, const QString &name) {
        widget->setObjectName(name);
        m_controls[which] = widget;
        return widget;
    };

    auto *nameCard = new ImGroupNameCard(detail.groupNo, imGroupShownName(detail, m_title), viewer.admin);
    connect(nameCard, &QAbstractButton::clicked, this, act(&ImGroupManagePage::_rename));
    column->addWidget(imWhiteCard({control(ImGroupControl::rename, nameCard, u"groupNameCard"_s)}, false));

    auto *avatar = new ImGroupAvatar(imGroupAvatarLetter(detail.name, m_title), detail.avatarUrl, 44);
    avatar->setObjectName(u"groupAvatar"_s);
    // The tap handler is set for every viewer; it is applyLooks() that disables the tile for those
    // who are not administrators.
    auto *avatarTile = new kit::Tile({.title = u"群头像"_s,
                                   .subtitle = viewer.admin ? u"与会话列表一致 · 群管理成员可更换"_s : u"与会话列表一致"_s,
                                   .trailing = viewer.admin ? new design::IconView(design::Icon::edit,
                                                                                   theme.colors.onSurfaceVariant, 20)
                                                            : nullptr,
                                   .onTap = act(&ImGroupManagePage::_openGroupAvatarSheet)});
    // The picture sits beside the tile and only the tile is filed as a control, so disabling it
    // leaves the picture as it is.
    auto *avatarRow = new QWidget;
    auto *avatarLine = new QHBoxLayout(avatarRow);
    avatarLine->setContentsMargins(16, 0, 0, 0);
    avatarLine->setSpacing(0);
    avatarLine->addWidget(avatar);
    avatarLine->addWidget(avatarTile, 1);
    avatarRow->setObjectName(u"groupAvatarRow"_s);
    control(ImGroupControl::avatar, avatarTile, u"groupAvatarCard"_s);
    column->addWidget(imWhiteCard({avatarRow}, false));

    column->addWidget(new ImSectionLabel(u"群工具"_s, std::nullopt));
    QList<QWidget *> tools;
    // The announcement, album and folder tiles are not filed in m_controls, so they depend on no
    // right and applyLooks() leaves them alone.
    auto *announcement = new kit::Tile({.icon = design::Icon::notifications,
                                     .title = u"群公告"_s,
                                     .subtitle = detail.announcement.isEmpty() ? u"未设置 · 点击查看"_s : detail.announcement,
                                     .subtitleLines = 2,
                                     .chevron = true,
                                     .onTap = [this] { kit::pushLocation(this, _subManageUri(u"announcement"_s)); }});
    announcement->setObjectName(u"groupAnnouncement"_s);
    auto *album = new kit::Tile({.icon = design::Icon::photoLibrary,
                              .title = u"群相册"_s,
                              .subtitle = u"群内图片与视频"_s,
                              .chevron = true,
                              .onTap = [this] { kit::pushLocation(this, _subManageUri(u"album"_s)); }});
    album->setObjectName(u"groupAlbum"_s);
    auto *folder = new kit::Tile({.icon = design::Icon::folderOpen,
                               .title = u"群文件夹"_s,
                               .subtitle = u"群内分享的文件"_s,
                               .chevron = true,
                               .onTap = [this] { kit::pushLocation(this, _subManageUri(u"folder"_s)); }});
    folder->setObjectName(u"groupFolder"_s);
    tools << announcement << album << folder;
    tools << control(ImGroupControl::inviteLink,
                     new kit::Tile({.icon = design::Icon::qrCode,
                                 .title = u"邀请链接与二维码"_s,
                                 .subtitle = u"非好友可加入；权限与「允许群成员邀请」一致"_s,
                                 .chevron = true,
                                 .onTap = act(&ImGroupManagePage::_showInviteShareSheet)}),
                     u"groupInviteLink"_s);
    column->addWidget(imWhiteCard(tools, true));

    auto *muteAll = new design::AppSwitch;
    muteAll->setObjectName(u"groupMuteAllSwitch"_s);
    toggled(muteAll, &ImGroupManagePage::_toggleMuteAll);
    column->addWidget(imWhiteCard(
        {control(ImGroupControl::muteAll,
                 switchTile({.title = u"全员禁言"_s,
                             .subtitle = u"开启后仅群管理成员可发言（群主与其他管理员；群主含全部管理权限）"_s},
                            muteAll, detail.muteAll),
                 u"groupMuteAll"_s)},
        false));

    // Kept in a member so that showMessageMute() can change it when the muted set changes, without
    // rebuilding the content.
    m_messageMute = new design::AppSwitch;
    m_messageMute->setObjectName(u"groupMessageMuteSwitch"_s);
    toggled(m_messageMute, &ImGroupManagePage::_setMessageMute);
    column->addWidget(imWhiteCard(
        {control(ImGroupControl::messageMute,
                 switchTile({.icon = design::Icon::notificationsPaused,
                             .title = u"消息免打扰"_s,
                             .subtitle = u"仅对你：普通消息不响铃、不推送；有人@我或@全体成员时仍会提醒（本机设置）"_s},
                            m_messageMute, m_messageMuted.value_or(false)),
                 u"groupMessageMute"_s)},
        false));

    auto *memberInvite = new design::AppSwitch;
    memberInvite->setObjectName(u"groupMemberInviteSwitch"_s);
    toggled(memberInvite, &ImGroupManagePage::_toggleAllowMemberInvite);
    auto *contacts = new design::AppSwitch;
    contacts->setObjectName(u"groupContactVisibilitySwitch"_s);
    toggled(contacts, &ImGroupManagePage::_toggleAllowViewMemberContact);
    // This heading is not a control and applyLooks() does not reach it; it disappears for other
    // viewers only because the whole card is hidden below.
    auto *ttlHeading = new QWidget;
    auto *ttlColumn = new QVBoxLayout(ttlHeading);
    ttlColumn->setContentsMargins(16, 12, 16, 4);
    ttlColumn->setSpacing(4);
    ttlColumn->addWidget(new design::StyledLabel(u"消息自动删除"_s, theme.text.titleSmall.withWeight(QFont::Bold)));
    ttlColumn->addWidget(imGreyText(u"超出时间的消息对所有成员不再显示（服务端过滤）。"_s));
    auto *ttl = new kit::Tile({.title = u"保留时长"_s,
                            .subtitle = imMessageTtlLabel(detail.messageTtlSeconds),
                            .chevron = true,
                            .onTap = act(&ImGroupManagePage::_chooseGroupMessageTtl)});
    QWidget *adminCard = imWhiteCard(
        {control(ImGroupControl::memberInvite,
                 switchTile({.title = u"允许群成员邀请"_s, .subtitle = u"关闭后仅群管理成员可拉人入群（群主与其他管理员）"_s},
                            memberInvite, detail.allowMemberInvite),
                 u"groupMemberInvite"_s),
         control(ImGroupControl::contactVisibility,
                 switchTile({.title = u"允许查看成员联系方式"_s, .subtitle = u"关闭后普通成员看不到他人登录账号"_s}, contacts,
                            detail.allowViewMemberContact),
                 u"groupContactVisibility"_s),
         ttlHeading, control(ImGroupControl::messageTtl, ttl, u"groupMessageTtl"_s)},
        true);
    adminCard->setVisible(viewer.admin);
    column->addWidget(adminCard);

    auto *bulk = new design::ThemeButton(design::ButtonVariant::text, u"批量申请"_s);
    bulk->setLeadingIcon(design::Icon::checklist);
    connect(bulk, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, _subManageUri(u"add-friends"_s)); });
    auto *invite = new design::ThemeButton(design::ButtonVariant::text, u"邀请"_s);
    invite->setLeadingIcon(design::Icon::personAdd);
    connect(invite, &QAbstractButton::clicked, this, act(&ImGroupManagePage::_inviteMembers));
    auto *headerButtons = new QWidget;
    auto *headerRow = new QHBoxLayout(headerButtons);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(control(ImGroupControl::bulkFriend, bulk, u"groupBulkFriend"_s));
    headerRow->addWidget(control(ImGroupControl::inviteMembers, invite, u"groupInviteMembers"_s));
    auto *memberHeader = new ImSectionLabel(u"群成员（"_s + QString::number(detail.members.size()) + u"）"_s,
                                            std::nullopt, headerButtons);
    memberHeader->setObjectName(u"groupMemberHeader"_s);
    column->addWidget(memberHeader);
    m_memberList = new ImGroupMemberListView;
    m_memberList->setRows(memberRows());
    // The row is looked up in m_detail when the signal comes, not in `detail`, a reference that
    // must not outlive this call. An index past the end is ignored: with 5 members, 5 does
    // nothing. The action gets the user id, which still names the same member after a reload has
    // reordered the rows.
    connect(m_memberList, &ImGroupMemberListView::menuRequested, this, [this](int index) {
        if (m_detail && index < m_detail->members.size())
            async::fireAndForget(_openMemberMenu(m_detail->members[index].userId), "im_groups");
    });
    connect(m_memberList, &ImGroupMemberListView::memberTapped, this, [this](int index) {
        if (m_detail && index < m_detail->members.size())
            async::fireAndForget(_openMemberDetailSheet(m_detail->members[index].userId), "im_groups");
    });
    column->addWidget(imWhiteCard({m_memberList}, false));

    // Both buttons are always built. The owner sees dissolve and leave, everyone else only leave.
    auto *dissolve = new design::ThemeButton(design::ButtonVariant::filled, u"解散群聊"_s);
    dissolve->setColors(theme.colors.error, theme.colors.onError);
    connect(dissolve, &QAbstractButton::clicked, this, act(&ImGroupManagePage::_dissolveGroup));
    column->addWidget(control(ImGroupControl::dissolve, dissolve, u"groupDissolve"_s));
    auto *leave = new design::ThemeButton(design::ButtonVariant::outlined, u"退出群聊"_s);
    leave->setColors(Qt::transparent, theme.colors.error);
    connect(leave, &QAbstractButton::clicked, this, act(&ImGroupManagePage::_leaveGroup));
    column->addWidget(control(ImGroupControl::leave, leave, u"groupLeave"_s));
    column->addStretch(1);
    return content;
}

// Brings the existing widgets in line with the rights and the busy count, and can be called at any
// time: before the first group is built m_controls is empty and the list pointer is null.
void ImGroupManagePage::applyLooks()
{
    const ImGroupViewerRights viewer = rights();
    for (const auto &[which, widget] : m_controls) {
        const ImGroupControlLook look = imGroupControlLook(which, viewer, isBusy());
        widget->setVisible(look.shown);
        widget->setEnabled(look.enabled);
    }
    if (m_memberList)
        m_memberList->setInteractive(!isBusy());
    // The veil is in no layout, so its size is set by hand, and it is raised to lie over the rest
    // of the page.
    if (m_veil) {
        m_veil->setGeometry(rect());
        m_veil->setVisible(isBusy());
        m_veil->raise();
    }
}

void ImGroupManagePage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // Keeps the veil over the whole page when the window changes size during a request.
    m_veil->setGeometry(rect());
}

void ImGroupManagePage::showMessageMute()
{
    // Null until content has been built. setChecked() does not emit clicked(), so a change coming
    // from the provider sends no request back.
    if (m_messageMute)
        m_messageMute->setChecked(m_messageMuted.value_or(false));
}

} // namespace velmora::im
