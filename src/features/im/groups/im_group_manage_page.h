#pragma once

#include "core/navigation/page.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_repository.h"
#include "features/im/groups/im_group_load.h"
#include "features/im/groups/im_group_manage_rules.h"
#include "features/im/groups/im_group_member_rules.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>

class QScrollArea;
class QStackedLayout;

namespace velmora::design {
class AppSwitch;
class StyledLabel;
}

namespace velmora::kit {
class PlaceholderPane;
}

namespace velmora::im {

class ImGroupMemberListView;
struct ImGroupMemberRow;

// "/im/chat/:conversationId/group-manage": the settings of one group conversation. Loads the group,
// works out the viewer's rights and shows what they may see and use: the name, number and avatar, the
// group's tools, the owner's mute-all, this device's message mute, the administrators' settings, the
// members' header, and dissolving and leaving. Every change goes to the service, which has the last
// word on rights; the page then reloads the group.
//
// A request under way keeps the controls disabled (but the name card) until every request started has
// ended. Each action reads the group and the viewer again when it starts, and does nothing when the
// right to it has gone meanwhile.
class ImGroupManagePage : public navigation::Page
{
    Q_OBJECT
public:
    ImGroupManagePage(state::ProviderContainer &container, QString conversationId, QString title,
                      QWidget *parent = nullptr);

    const std::optional<ImGroupDetail> &detail() const { return m_detail; }
    bool isBusy() const { return m_busyCount > 0; }
    bool isLoading() const { return m_load.isLoading(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // One service action of the page: whether the viewer may still run it (asked when it starts), the
    // request, the texts of its outcome, and whether the group's detail that an open chat watches is
    // refreshed too.
    struct Action
    {
        std::function<bool()> allowed;
        std::function<QCoro::Task<>(const ImRepository &)> request;
        QString successNotice;
        QString failurePrefix = QStringLiteral("操作失败：");
        bool refreshGroupDetail = false;
    };
    // What a member action asks before it runs.
    struct Confirmation
    {
        QString title;
        QString message;
        QString confirmLabel;
    };
    // Leaving and dissolving.
    struct Departure
    {
        ImGroupControl right;
        QString title;
        QString message;
        QString confirmLabel;
        std::function<QCoro::Task<>(const ImRepository &)> request;
        QString successNotice;
        QString failurePrefix;
    };

    QCoro::Task<> _reload();
    QString _subManageUri(const QString &segment) const;

    // The settings (im_group_settings_actions.cpp).
    QCoro::Task<> _rename();
    QCoro::Task<> _renameApply(QString name);
    QCoro::Task<> _openGroupAvatarSheet();
    QCoro::Task<> _pickAndUploadGroupAvatar();
    QCoro::Task<> _clearGroupAvatar();
    QCoro::Task<> _toggleMuteAll(bool on);
    QCoro::Task<> _setMessageMute(bool on);
    QCoro::Task<> _toggleAllowMemberInvite(bool on);
    QCoro::Task<> _toggleAllowViewMemberContact(bool on);
    QCoro::Task<> _chooseGroupMessageTtl();
    QCoro::Task<> _setGroupMessageTtl(qint64 seconds);
    QCoro::Task<> _leaveGroup();
    QCoro::Task<> _dissolveGroup();

    // The members (im_group_member_actions.cpp): the menu of one member and its entries, and inviting
    // friends into the group.
    QCoro::Task<> _openMemberDetailSheet(qint64 userId);
    QCoro::Task<> _openMemberMenu(qint64 userId);
    QCoro::Task<> _removeMember(qint64 userId);
    QCoro::Task<> _setMemberMuted(qint64 userId, bool muted);
    QCoro::Task<> _transferOwnerTo(qint64 userId);
    QCoro::Task<> _setMemberRole(qint64 userId, QString role);
    QCoro::Task<> _inviteMembers();
    // Removing a member or handing the group to them: asked first, then run (the kit's confirmed action).
    QCoro::Task<> confirmMemberAction(qint64 userId, ImGroupMemberAction action);
    std::optional<ImGroupMember> memberById(qint64 userId) const;
    // Whether the viewer, as they stand now, may still do `action` to the member.
    std::function<bool()> allowedOver(qint64 userId, ImGroupMemberAction action) const;
    QList<ImGroupMemberRow> memberRows() const;

    // The invitation's link and QR code (im_group_invite_sheet.cpp).
    QCoro::Task<> _showInviteShareSheet();

    QCoro::Task<> runAction(Action action);
    // The action once the viewer has confirmed it (the screen kit's confirmed action).
    QCoro::Task<> runConfirmedAction(Confirmation confirmation, Action action);
    QCoro::Task<> depart(Departure departure);
    // `work` with the page's controls disabled while it runs, whatever its outcome.
    QCoro::Task<> whileBusy(std::function<QCoro::Task<>()> work);
    // The action's request, the deferred refresh of the lists and the page's reload.
    QCoro::Task<> requestAndReload(Action action);
    // The viewer's id as the profile says now; 0 while it has not loaded.
    qint64 viewerId() const;
    std::optional<qint64> knownViewerId() const;
    ImGroupViewerRights rights() const;
    // The right to `control` as the group and the viewer stand now, whatever runs meanwhile.
    bool mayUse(ImGroupControl control) const;
    std::function<bool()> allowedTo(ImGroupControl control) const;
    void beginBusy();
    void endBusy();

    void showState();
    QWidget *buildContent(const ImGroupDetail &detail);
    void applyLooks();
    void showMessageMute();

    state::ProviderContainer &m_container;
    QString m_conversationIdText;
    QString m_title;
    qint64 m_convId;

    ImGroupLoad m_load;
    int m_busyCount = 0;
    std::optional<ImGroupDetail> m_detail;
    std::optional<bool> m_messageMuted; // none while the muted set has not loaded

    QStackedLayout *m_stack = nullptr;
    kit::PlaceholderPane *m_failure = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_veil = nullptr;
    design::AppSwitch *m_messageMute = nullptr;
    ImGroupMemberListView *m_memberList = nullptr;
    std::map<ImGroupControl, QWidget *> m_controls;
};

} // namespace velmora::im
