#pragma once

// Small views that the lobby's pages and sheets share.

#include "design_system/utils/icons.h"

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::meeting {

// A filled single-line field around `edit`, with `hint` and an optional leading icon.
QWidget *meetingFilledField(QLineEdit *edit, const QString &hint, std::optional<design::Icon> icon = std::nullopt);

// A section heading in a small semi-bold style.
design::StyledLabel *meetingSectionHeading(const QString &text);

// A muted line of text (a sheet's explanation, an empty state).
design::StyledLabel *meetingMutedLine(const QString &text);

// A sheet's or dialog's bold title.
design::StyledLabel *meetingSheetTitle(const QString &text);

} // namespace velmora::meeting
