#include "features/workspace/contracts/contract_blocks.h"

#include "design_system/components/decorated_box.h"
#include "features/workspace/contracts/contract_palette.h"

#include <QHBoxLayout>

namespace velmora::workspace {

QHBoxLayout *bareRow(QWidget *owner, int spacing)
{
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

} // namespace velmora::workspace
