#pragma once

#include "design_system/theme/text_style.h"

#include <QList>
#include <QMargins>
#include <QWidget>

namespace velmora::design {

// The frame of the meeting's live sheets: inside the padding, a column sized to its content whose
// children span the full width: the title, a gap of 12, then the children in order.
class MeetingBottomSheetShell : public QWidget
{
    Q_OBJECT
public:
    MeetingBottomSheetShell(const QString &title, const TextStyle &titleStyle, const QList<QWidget *> &children,
                            const QMargins &padding, QWidget *parent = nullptr);
};

} // namespace velmora::design
