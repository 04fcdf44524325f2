#pragma once

#include "design_system/components/theme_button.h"

#include <functional>
#include <optional>

namespace velmora::design {

// The form's main action: a filled button (at least 44 high, radius 6) with the label, or a row of a
// 20-pixel icon, a gap of 8 and the label. Without a press callback it is drawn disabled.
class PrimaryButton : public ThemeButton
{
    Q_OBJECT
public:
    PrimaryButton(std::function<void()> onPressed, const QString &label, std::optional<Icon> icon = std::nullopt,
                  QWidget *parent = nullptr);

    // Wide enough for the label beside the pixel on each side that a raised button keeps for its shadow.
    QSize sizeHint() const override;
};

// The same as PrimaryButton with an outlined button.
class SecondaryButton : public ThemeButton
{
    Q_OBJECT
public:
    SecondaryButton(std::function<void()> onPressed, const QString &label, std::optional<Icon> icon = std::nullopt,
                    QWidget *parent = nullptr);
};

} // namespace velmora::design
