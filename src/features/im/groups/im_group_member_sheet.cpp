/*
 * Shows one group member's profile in a modal sheet and lets the viewer send that member a friend
 * request. The sheet works on copies of the group and the member, and watches only the friends
 * list, whose changes rebuild the content. The request form is made once and moved between
 * rebuilds, so typed text survives. A sent request closes the sheet with a marker value, and the
 * function that opened it then shows the success notice on the page; a failure is reported on the
 * sheet, which stays open.
 */
#include "features/im/groups/im_group_member_sheet.h"

#include "features/im/content/text_cuts.h"
#include "features/im/friends/im_friend_rules.h"
#include "features/im/friends/im_friend_widgets.h"
#include "features/im/groups/im_group_bulk_friend_rules.h"
#include "features/im/groups/im_group_member_rules.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/consumer_scope.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Unlike imGroupMemberRoleLabel this also names a plain member, because the sheet always shows a
// role line. Unknown roles read as plain members too.
QString roleText(const QString &role)
{
    if (role == u"owner"_s)
        return u"群主（群管理）"_s;
    if (role == u"admin"_s)
        return u"管理员"_s;
    return u"成员"_s;
}

// What the sheet closes with after a request went out.
constexpr int kRequestSent = 1;

// The sheet's content; rebuilt whenever the friends list changes.
class GroupMemberDetailSheet : public QWidget
{
public:
    // Builds the parts that outlive a rebuild, namely the form and the scroll area, and then
    // starts listening to the friends list. The listener comes last on purpose, as it calls
    // rebuild at once.
    GroupMemberDetailSheet(state::ProviderContainer &container, ImGroupDetail detail, ImGroupMember member,
                           const QString &groupTitle, std::optional<qint64> viewerId)
        : m_container(container)
        , m_scope(container)
        , m_detail(std::move(detail))
        , m_member(std::move(member))
        , m_viewerId(viewerId)
    {
        setObjectName(u"groupMemberSheet"_s);
        m_remark = new design::TextArea(u"选填，建议说明身份或来意"_s, 1, 2);
        m_remark->setObjectName(u"groupMemberRemark"_s);
        m_remark->editor()->setObjectName(u"groupMemberRemarkField"_s);
        m_remark->editor()->setPlainText(imGroupFriendRequestRemark(groupTitle));
        m_send = new design::BusyButton(design::ButtonVariant::filled, u"发送好友申请"_s);
        m_send->setObjectName(u"groupMemberSendRequest"_s);
        connect(m_send, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_sendFriendRequest(), "im_groups"); });
        const design::AppTheme &theme = design::currentTheme();
        m_form = new QWidget(this);
        // The form starts hidden as a direct child of the sheet. rebuild puts it into the column
        // only when a request is possible.
        m_form->hide();
        auto *form = new QVBoxLayout(m_form);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(10);
        form->addWidget(imGreyText(u"添加好友将向对方发送申请，对方同意后与 IM 工作台「搜索账号添加」流程相同。"_s));
        form->addWidget(new design::StyledLabel(u"申请备注"_s, theme.text.labelMedium.withColor(QColor(design::tokens::kCaption))));
        form->addWidget(m_remark);
        form->addWidget(m_send);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The empty widget is a placeholder; the first rebuild takes it out and deletes it.
        m_scroll = kit::scrollBody(new QWidget);
        layout->addWidget(m_scroll);
        // fireImmediately runs the callback inside the constructor, so m_form and m_scroll must
        // exist by now. That first call also fills the sheet.
        m_scope.listen(
            imFriendsProvider,
            [this](const state::AsyncValue<QList<ImFriend>> &friends) {
                // Stays empty while the friends list has no value, so until then the member is
                // treated as not yet a friend.
                QSet<qint64> ids;
                if (friends.hasValue()) {
                    for (const ImFriend &person : *friends.value())
                        ids.insert(person.id);
                }
                m_friendIds = ids;
                rebuild();
            },
            {.fireImmediately = true});
    }

private:
    // False while the viewer's id is unknown.
    bool isSelf() const { return m_viewerId && *m_viewerId == m_member.userId; }
    bool hasNumber() const { return m_member.publicUserNo > 0; }
    // A login id made only of spaces counts as none, so it is neither shown nor used for a
    // request.
    bool hasLogin() const { return !m_member.loginId.trimmed().isEmpty(); }

    // Makes the whole content anew from the member and m_friendIds, moves the form into it if a
    // request is possible, and swaps it into the scroll area. The old content must be deleted only
    // after the form has left it.
    void rebuild()
    {
        const design::AppTheme &theme = design::currentTheme();
        const QColor grey(design::tokens::kCaption);
        const QString name = imGroupMemberShownName(m_member);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 4, 20, 20);
        column->setSpacing(10);

        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        const QString letter = imFirstCharacter(name);
        head->addWidget(new ImLetterAvatar(letter.isEmpty() ? u"?"_s : letter, 56));
        auto *who = new QVBoxLayout;
        who->setSpacing(2);
        auto *nameLabel = new design::StyledLabel(name, theme.text.titleMedium.withWeight(QFont::Bold));
        nameLabel->setObjectName(u"groupMemberName"_s);
        who->addWidget(nameLabel);
        who->addWidget(new design::StyledLabel(roleText(imGroupMemberEffectiveRole(m_detail, m_member)),
                                               theme.text.bodyMedium.withColor(grey)));
        if (m_member.muted)
            who->addWidget(new design::StyledLabel(u"禁言中"_s, theme.text.bodyMedium.withColor(theme.colors.error)));
        head->addLayout(who, 1);
        column->addLayout(head);

        const auto identifier = [&](const QString &label, const QString &value, const QString &objectName) {
            column->addWidget(new design::StyledLabel(label, theme.text.labelSmall.withColor(grey)));
            auto *text = new design::SelectableText;
            text->setObjectName(objectName);
            text->setContent(value, theme.text.bodyLarge);
            column->addWidget(text);
        };
        if (hasNumber())
            identifier(u"数字身份"_s, QString::number(m_member.publicUserNo), u"groupMemberNumber"_s);
        if (hasLogin())
            identifier(u"登录账号"_s, m_member.loginId, u"groupMemberLogin"_s);
        if (!hasNumber() && !hasLogin()) {
            // The member and the group's admins are told that no login was returned; other viewers
            // are told that the group hides it. An unknown viewer is asked about as id 0.
            const bool mayKnow = isSelf() || m_detail.viewerIsAdmin(m_viewerId.value_or(0));
            column->addWidget(imGreyText(mayKnow ? u"未返回登录账号"_s
                                                 : u"群主或管理员已关闭「允许查看成员联系方式」，无法查看对方登录账号。"_s));
        }

        const bool isFriend = m_friendIds.contains(m_member.userId);
        // A request needs an identifier to address the member by. The user id is needed too, since
        // the friend test rests on it.
        const bool canRequest = !isSelf() && !isFriend && m_member.userId >= 1 && (hasNumber() || hasLogin());
        // The order of the cases matters: the viewer's own entry is named as such before
        // friendship or identifiers are looked at. The line stays empty when the form is shown.
        QString closing;
        if (isSelf())
            closing = u"这是你在本群中的资料。"_s;
        else if (isFriend)
            closing = u"对方已是你的好友。"_s;
        else if (!canRequest && !hasNumber() && !hasLogin())
            closing = u"无法发起好友申请：未展示对方数字身份或登录账号。"_s;
        if (!closing.isEmpty()) {
            auto *line = imGreyText(closing);
            line->setObjectName(u"groupMemberClosing"_s);
            column->addWidget(line);
        }
        // The form keeps what was typed across rebuilds: it is moved, never made again.
        m_form->setParent(this);
        // Moving the form back under the sheet first takes it out of the old content, which would
        // otherwise delete it as a child. Hiding it keeps it from floating over the sheet when
        // this member cannot be sent a request.
        m_form->hide();
        if (canRequest) {
            column->addWidget(m_form);
            // The form was hidden explicitly just above, so showing its new parent would not bring
            // it back.
            m_form->show();
        }
        auto *close = new design::ThemeButton(design::ButtonVariant::text, u"关闭"_s);
        close->setObjectName(u"groupMemberClose"_s);
        connect(close, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this); });
        column->addWidget(close);
        column->addStretch(1);
        // takeWidget hands ownership to the caller, so the old content has to be deleted here.
        // deleteLater puts that off until control is back in the event loop, so a widget still
        // handling an event is not destroyed under it.
        if (QWidget *old = m_scroll->takeWidget())
            old->deleteLater();
        m_scroll->setWidget(content);
        // QScrollArea::setWidget turns automatic background filling on, so this has to come after
        // it.
        content->setAutoFillBackground(false);
    }

    // Sends the request, then closes the sheet on success or makes the button usable again on
    // failure. m_sending turns away a second click while the first request is running.
    QCoro::Task<> _sendFriendRequest()
    {
        if (m_sending || (!hasNumber() && !hasLogin()))
            co_return;
        m_sending = true;
        m_send->setBusy(true);
        const auto self = navigation::ownerGuard(this);
        // The local reference is used after the wait, when the sheet and its m_container member
        // may be gone. The container itself has to outlive the request.
        state::ProviderContainer &container = m_container;
        try {
            const ImRepository repository = container.read(imRepositoryProvider);
            // The public number is preferred and goes with an empty login; only without a number
            // is the trimmed login used. The remark is read here, before the wait, while the
            // editor surely exists.
            auto sending = hasNumber()
                ? repository.sendFriendRequest(m_remark->editor()->toPlainText(), QString(), m_member.publicUserNo)
                : repository.sendFriendRequest(m_remark->editor()->toPlainText(), m_member.loginId.trimmed());
            co_await sending;
            // Comes before the guard test, because the list of sent requests is out of date even
            // if the sheet was closed meanwhile.
            container.invalidate(imSentFriendRequestsProvider);
            if (!self)
                co_return;
            // The marker tells showImGroupMemberSheet to show the success notice. The busy state
            // is left on, as the sheet is closing.
            design::ModalHost::finish(this, kRequestSent);
            co_return;
        } catch (...) {
            if (self)
                kit::showNotice(this, u"发送失败："_s + kit::serviceTextOrStatus(std::current_exception()));
        }
        // Reached only after a failure. The typed remark is still in the form, so the viewer can
        // try again.
        if (self) {
            m_sending = false;
            m_send->setBusy(false);
        }
    }

    state::ProviderContainer &m_container;
    state::ConsumerScope m_scope;
    // Copies from the moment of opening: later changes to the group or the member do not reach an
    // open sheet.
    ImGroupDetail m_detail;
    ImGroupMember m_member;
    std::optional<qint64> m_viewerId;
    QSet<qint64> m_friendIds;
    bool m_sending = false;
    design::TextArea *m_remark = nullptr;
    design::BusyButton *m_send = nullptr;
    QWidget *m_form = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace

// The detail, member and title are taken by value, so they live in the coroutine's frame and do
// not depend on the caller's objects.
QCoro::Task<> showImGroupMemberSheet(QWidget *context, state::ProviderContainer &container, ImGroupDetail detail,
                                     ImGroupMember member, QString groupTitle, std::optional<qint64> viewerId)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return;
    auto *sheet = new GroupMemberDetailSheet(container, std::move(detail), std::move(member), groupTitle, viewerId);
    // The page may be destroyed while the sheet is open; QPointer then turns null and the notice
    // is skipped.
    QPointer<QWidget> page(context);
    auto showing = host->showSheet(sheet, {.maxHeightFraction = 0.9});
    const std::any result = co_await showing;
    // Null when the sheet closed without an int, as with its close button, so no notice appears
    // then.
    const int *closedWith = std::any_cast<int>(&result);
    if (closedWith && *closedWith == kRequestSent && page)
        kit::showNotice(page, u"好友申请已发送"_s);
}

} // namespace velmora::im
