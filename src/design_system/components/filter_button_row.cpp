/*
 * Creates one button per label in a wrapping layout and keeps the buttons in label order, so that
 * an index means the same in the label list, the callback and the lookup.
 */
#include "design_system/components/filter_button_row.h"

#include "design_system/components/app_buttons.h"
#include "design_system/components/wrap_layout.h"

namespace velmora::design {

FilterOutlineButtonRow::FilterOutlineButtonRow(const QStringList &labels, int selectedIndex,
                                               std::function<void(int)> onSelected, int spacing, QWidget *parent)
    : QWidget(parent)
{
    auto *wrap = new WrapLayout(this, spacing, 12);
    wrap->setLineAlignment(Qt::AlignLeft);
    wrap->setCrossAlignment(Qt::AlignVCenter);
    for (int i = 0; i < labels.size(); ++i) {
        // Stays empty without a selection callback; otherwise each button holds its own copy of
        // the callback and its index.
        std::function<void()> press;
        if (onSelected)
            press = [onSelected, i] { onSelected(i); };
        // The cast gives both branches a common type, as the two button classes do not convert to
        // each other.
        ThemeButton *button = i == selectedIndex ? static_cast<ThemeButton *>(new PrimaryButton(std::move(press), labels[i]))
                                                 : new SecondaryButton(std::move(press), labels[i]);
        wrap->addWidget(button);
        m_buttons.append(button);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ThemeButton *FilterOutlineButtonRow::buttonAt(int index) const
{
    // An index out of range gives null.
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

} // namespace velmora::design
