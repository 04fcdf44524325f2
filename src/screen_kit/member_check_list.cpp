/*
 * Builds a fixed-height scroll area whose rows are stacked above one closing stretch, and hands
 * each new check box to the caller; the list itself keeps no record of its members.
 */
#include "screen_kit/member_check_list.h"

#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/components/scroll_indicator.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::kit {

MemberCheckList::MemberCheckList(int height, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFixedHeight(height);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // Takes the spare height, so a few members sit together at the top instead of spreading out.
    m_rows->addStretch(1);
    setWidget(list);
    new design::ScrollIndicator(this);
}

design::AppCheckBox *MemberCheckList::addMember(const QString &name, const QString &subtitle,
                                                  const QString &objectName, QWidget *trailing)
{
    auto *box = new design::AppCheckBox(name.isEmpty() ? subtitle : name);
    box->setObjectName(objectName);
    box->setCheckable(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(box);
    // A second line appears only for a subtitle that isn't already the box's title: name "Ann"
    // with subtitle "Ann" gives one line, as does an empty name.
    if (!name.isEmpty() && !subtitle.isEmpty() && name != subtitle) {
        const design::AppTheme &theme = design::currentTheme();
        auto *second = new design::StyledLabel(subtitle, theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)));
        second->setMaxLines(1);
        texts->addWidget(second);
    }
    auto *row = new QHBoxLayout;
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing);
    // With two members the count is 3, so the third goes in at index 2.
    m_rows->insertLayout(m_rows->count() - 1, row); // above the closing stretch
    return box;
}

} // namespace velmora::kit
