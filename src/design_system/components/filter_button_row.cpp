#include "design_system/components/filter_button_row.h"

#include "design_system/components/theme_button.h"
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
        auto *button = new ThemeButton(i == selectedIndex ? ButtonVariant::filled : ButtonVariant::outlined, labels[i]);
        button->setEnabled(bool(onSelected));
        if (onSelected)
            connect(button, &QAbstractButton::clicked, this, [onSelected, i] { onSelected(i); });
        wrap->addWidget(button);
        m_buttons.append(button);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ThemeButton *FilterOutlineButtonRow::buttonAt(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

} // namespace velmora::design
