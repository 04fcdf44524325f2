#pragma once

// Small views that the meeting's pages and sheets share, in the lobby and in the meeting.

#include "design_system/utils/icons.h"

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace velmora::design {
class AppSwitch;
class DecoratedBox;
class StyledLabel;
} // namespace velmora::design

namespace velmora::meeting {

// A filled single-line field around `edit`, with `hint` and an optional leading icon.
QWidget *meetingFilledField(QLineEdit *edit, const QString &hint, std::optional<design::Icon> icon = std::nullopt);

// A row with `label` and, at its end, `toggle` (named `name`, checkable, checked as given).
QWidget *meetingSwitchRow(const QString &name, const QString &label, design::AppSwitch *toggle, bool checked);

// The lobby's framed card (the ended page's summary, the pre-join's room card): a thin outline with
// the dialog radius around a padded column, named `name`.
design::DecoratedBox *meetingOutlinedCard(const QString &name);

// A section heading in a small semi-bold style.
design::StyledLabel *meetingSectionHeading(const QString &text);

// A muted line of text (a sheet's explanation, an empty state).
design::StyledLabel *meetingMutedLine(const QString &text);

} // namespace velmora::meeting
