/*
 * Builds the filled input and the text lines of the meeting lobby. Each function reads the theme
 * current at the call and returns a new widget without a parent, for the caller to place.
 */
#include "features/meeting/lobby/meeting_lobby_widgets.h"

#include "design_system/components/outline_field_frame.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QLineEdit>

namespace velmora::meeting {

// Wraps an editor that the caller made, so the caller can keep reading the text through its own
// pointer.
QWidget *meetingFilledField(QLineEdit *edit, const QString &hint, std::optional<design::Icon> icon)
{
    const design::AppTheme &theme = design::currentTheme();
    edit->setPlaceholderText(hint);
    design::styleFieldEditor(edit, theme.text.bodyLarge.withColor(theme.colors.onSurface), QColor(design::tokens::kMuted));
    design::FieldLook look = design::FieldLook::fromTheme();
    // Only the fill departs from the theme's field look, and it is set before the frame receives
    // the look.
    look.fill = theme.colors.surfaceContainerHighest;
    auto *frame = new design::OutlineFieldFrame(edit, look);
    if (icon)
        frame->setLeadingIcon(*icon, QColor(design::tokens::kCaption), 20);
    frame->setMinimumHeight(48);
    return frame;
}

// Shares its colour with meetingMutedLine(); the text style and the heavier weight set it apart.
design::StyledLabel *meetingSectionHeading(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    return new design::StyledLabel(text, theme.text.titleSmall.withWeight(600).withColor(design::onSurfaceVariant()));
}

design::StyledLabel *meetingMutedLine(const QString &text)
{
    return new design::StyledLabel(text, design::currentTheme().text.bodyMedium.withColor(design::onSurfaceVariant()));
}

design::StyledLabel *meetingSheetTitle(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    return new design::StyledLabel(text, theme.text.titleLarge.withWeight(700).withColor(theme.colors.onSurface));
}

} // namespace velmora::meeting
