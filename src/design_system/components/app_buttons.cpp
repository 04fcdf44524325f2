/*
 * Turns a press callback, a label and an optional icon into a ready ThemeButton; the two
 * constructors differ in the variant they pass and share one helper for the rest.
 */
#include "design_system/components/app_buttons.h"

namespace velmora::design {
namespace {

void wire(ThemeButton *button, std::function<void()> onPressed, std::optional<Icon> icon)
{
    button->setLeadingIcon(icon);
    // An empty std::function tests false, so the button is disabled and left unconnected. This
    // test must come before the move below, which empties onPressed.
    button->setEnabled(bool(onPressed));
    if (onPressed)
        QObject::connect(button, &QAbstractButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
}

} // namespace

PrimaryButton::PrimaryButton(std::function<void()> onPressed, const QString &label, std::optional<Icon> icon,
                             QWidget *parent)
    : ThemeButton(ButtonVariant::filled, label, parent)
{
    wire(this, std::move(onPressed), icon);
}

QSize PrimaryButton::sizeHint() const { return ThemeButton::sizeHint() + QSize(2, 0); }

SecondaryButton::SecondaryButton(std::function<void()> onPressed, const QString &label, std::optional<Icon> icon,
                                 QWidget *parent)
    : ThemeButton(ButtonVariant::outlined, label, parent)
{
    wire(this, std::move(onPressed), icon);
}

} // namespace velmora::design
