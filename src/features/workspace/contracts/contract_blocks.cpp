/*
 * Makes rows, filled boxes, rules and text rows from Qt layouts and DecoratedBox; hairline builds
 * on filledBox, leadingTextRow on bareRow. The widgets returned have no parent, so the caller must
 * put them in a layout or give them one.
 */
#include "features/workspace/contracts/contract_blocks.h"

#include "design_system/components/decorated_box.h"
#include "features/workspace/contracts/contract_palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::workspace {

QHBoxLayout *bareRow(QWidget *owner, int spacing)
{
    // The constructor installs the layout on owner, which must not have one yet: a widget holds a
    // single layout.
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

design::DecoratedBox *filledBox(const QColor &fill, qreal radius, const QMargins &padding)
{
    auto *made = new design::DecoratedBox;
    design::BoxDecoration look;
    look.fill = fill;
    look.radius = radius;
    made->setDecoration(look);
    made->setPadding(padding);
    return made;
}

QWidget *hairline()
{
    auto *rule = filledBox(contract_palette::kBorder, 0);
    rule->setFixedHeight(1);
    return rule;
}

QWidget *leadingTextRow(QWidget *leading, const QList<QWidget *> &lines, const QList<QWidget *> &trailing, int spacing)
{
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, spacing);
    row->addWidget(leading);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    for (QWidget *each : lines)
        text->addWidget(each);
    // The lines get their parent only here, when their layout is attached; the stretch of 1 gives
    // them the width the other views leave.
    row->addLayout(text, 1);
    for (QWidget *each : trailing)
        row->addWidget(each);
    return line;
}

} // namespace velmora::workspace
