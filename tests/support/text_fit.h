#pragma once

// What a window shows of its texts: the places where a text does not show whole (cut by its own box or by
// a box around it, or elided) and where two texts overlap. Looks at the texts that widgets expose
// (StyledLabel, QLabel, buttons, segmented buttons and tab rows); texts a widget paints without exposing
// them are not seen.

#include <QString>
#include <QStringList>

class QWidget;

namespace velmora::testing {

struct TextFitReport
{
    // A text cut, clipped by the window or a box around it, or two texts overlapping: "<kind>: <what>".
    QStringList faults;
    // Texts elided with "…" by a line limit their widget sets (the place decides whether it may).
    QStringList elided;
};

// Walks the visible widgets under `window`.
TextFitReport checkTextFit(const QWidget *window);

} // namespace velmora::testing
