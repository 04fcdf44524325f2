#include "design_system/components/meeting_bottom_sheet_shell.h"

#include "design_system/components/styled_label.h"

#include <QVBoxLayout>

namespace velmora::design {

MeetingBottomSheetShell::MeetingBottomSheetShell(const QString &title, const TextStyle &titleStyle,
                                                 const QList<QWidget *> &children, const QMargins &padding,
                                                 QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    auto *titleLabel = new StyledLabel(title, titleStyle);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(titleLabel);
    column->addSpacing(12);
    for (QWidget *child : children)
        column->addWidget(child);
    column->addStretch(0);
    // Its height follows its width (wrapped texts): a policy that held it to its width-free size hint
    // would cut a text that wraps to more lines than that hint counts.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace velmora::design
