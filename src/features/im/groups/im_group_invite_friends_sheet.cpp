/*
 * Lets the user tick friends to invite and hands their ids back to whoever opened the sheet. Each
 * box reports to toggle, which keeps m_selection and the confirm button in step; confirming closes
 * the sheet through the modal host with that list as the result. The sheet itself sends no
 * invitation.
 */
#include "features/im/groups/im_group_invite_friends_sheet.h"

#include "features/im/screens/im_list_parts.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/scroll_body.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImGroupInviteFriendsSheet::ImGroupInviteFriendsSheet(QList<ImFriend> candidates, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"groupInviteFriendsSheet"_s);
    const design::AppTheme &theme = design::currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    column->addWidget(new design::StyledLabel(u"邀请好友入群"_s, theme.text.titleLarge.withWeight(QFont::Bold)));
    if (candidates.isEmpty()) {
        auto *none = imGreyText(u"暂无可邀请的好友（或已在群内）"_s);
        none->setObjectName(u"groupInviteNoCandidates"_s);
        column->addWidget(none);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const ImFriend &person : candidates) {
            // Friends without a full name are listed by login id, which then appears on both
            // lines.
            const QString name = person.fullName.isEmpty() ? person.loginId : person.fullName;
            auto *tick = new design::AppCheckBox(name);
            tick->setObjectName(u"inviteFriend:"_s + QString::number(person.id));
            tick->setCheckable(true);
            // Copied for the callback, since person refers to a list that is gone after the
            // constructor.
            const qint64 id = person.id;
            connect(tick, &QAbstractButton::toggled, this, [this, id](bool on) { toggle(id, on); });
            rows->addWidget(tick);
            auto *login = new design::StyledLabel(person.loginId, theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)));
            login->setContentsMargins(36, 0, 0, 8);
            rows->addWidget(login);
        }
        rows->addStretch(1);
        // The list scrolls on its own and takes the spare height, so the confirm button below
        // stays in view.
        column->addWidget(kit::scrollBody(list), 1);
    }
    m_confirm = new design::ThemeButton(design::ButtonVariant::filled, u"确定邀请"_s);
    m_confirm->setObjectName(u"groupInviteConfirm"_s);
    // Only toggle enables it; with no candidates there is nothing to tick and it stays disabled.
    m_confirm->setEnabled(false);
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this, m_selection); });
    column->addWidget(m_confirm);
}

// Removing before appending keeps each id in the list at most once. An id that is ticked again
// goes to the end: ticking 5, ticking 7, unticking 5 and ticking 5 gives 7, 5.
void ImGroupInviteFriendsSheet::toggle(qint64 id, bool ticked)
{
    m_selection.removeAll(id);
    if (ticked)
        m_selection.append(id);
    m_confirm->setEnabled(!m_selection.isEmpty());
}

} // namespace velmora::im
