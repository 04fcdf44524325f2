/*
 * Builds small widgets from design system parts, so that meeting screens share one look. Each
 * function reads the current theme when it is called and passes the colours on as values. Callers
 * add the result to a layout, which gives it a parent.
 */
#include "features/meeting/screens/meeting_screen_widgets.h"

#include "design_system/components/decorated_box.h"
#include "design_system/components/outline_field_frame.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora::meeting {

QWidget *meetingFilledField(QLineEdit *edit, const QString &hint, std::optional<design::Icon> icon)
{
    const design::AppTheme &theme = design::currentTheme();
    edit->setPlaceholderText(hint);
    design::styleFieldEditor(edit, theme.text.bodyLarge.withColor(theme.colors.onSurface), QColor(design::tokens::kMuted));
    design::FieldLook look = design::FieldLook::fromTheme();
    // Only the fill differs from the theme's usual field look.
    look.fill = theme.colors.surfaceContainerHighest;
    auto *frame = new design::OutlineFieldFrame(edit, look);
    if (icon)
        frame->setLeadingIcon(*icon, QColor(design::tokens::kCaption), 20);
    // A minimum and not a fixed height, so the frame can still grow.
    frame->setMinimumHeight(48);
    return frame;
}

QWidget *meetingSwitchRow(const QString &name, const QString &label, design::AppSwitch *toggle, bool checked)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    const design::AppTheme &theme = design::currentTheme();
    line->addWidget(new design::StyledLabel(label, theme.text.bodyLarge.withColor(theme.colors.onSurface)), 1);
    // The name goes to the switch and not to the row, so a search by object name finds the control
    // itself.
    toggle->setObjectName(name);
    // Has to come before setChecked(), which QAbstractButton ignores while the button is not
    // checkable.
    toggle->setCheckable(true);
    // Turning the switch on emits toggled, so a handler connected before this call would run for
    // the initial state too.
    toggle->setChecked(checked);
    line->addWidget(toggle);
    return row;
}

design::DecoratedBox *meetingOutlinedCard(const QString &name)
{
    auto *card = new design::DecoratedBox;
    card->setObjectName(name);
    card->setDecoration({.fill = Qt::transparent,
                         .borderColor = design::currentTheme().colors.outlineVariant,
                         .borderWidth = 1,
                         .radius = design::tokens::kRadiusDialog});
    card->setPadding(QMargins(16, 16, 16, 12));
    // The spacing applies to whatever the caller adds to contentLayout().
    card->contentLayout()->setSpacing(6);
    return card;
}

design::StyledLabel *meetingSectionHeading(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    return new design::StyledLabel(text, theme.text.titleSmall.withWeight(600).withColor(design::onSurfaceVariant()));
}

design::StyledLabel *meetingMutedLine(const QString &text)
{
    return new design::StyledLabel(text, design::currentTheme().text.bodyMedium.withColor(design::onSurfaceVariant()));
}

} // namespace velmora::meeting
