#pragma once

// Small building blocks the contract pages share.

#include <QColor>
#include <QList>
#include <QMargins>

class QHBoxLayout;
class QWidget;

namespace velmora::design {
class DecoratedBox;
}

namespace velmora::workspace {

// A row layout on `owner` without margins.
QHBoxLayout *bareRow(QWidget *owner, int spacing = 8);
// A filled rounded box (a panel, a dot, a rule) with `padding` around its column.
design::DecoratedBox *filledBox(const QColor &fill, qreal radius, const QMargins &padding = {});
// A 1-pixel horizontal rule in the border grey.
QWidget *hairline();
// A row of a leading view (aligned to the first line), the `lines` one under another taking the rest of
// the width, and the trailing views.
QWidget *leadingTextRow(QWidget *leading, const QList<QWidget *> &lines, const QList<QWidget *> &trailing = {},
                        int spacing = 10);

} // namespace velmora::workspace
