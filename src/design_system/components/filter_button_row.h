#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace velmora::design {

class ThemeButton;

// A wrap of filter buttons, one per label, centred across each line: the one at the selected index is
// filled, the others outlined (all outlined for -1). Tapping any button, the selected one included,
// calls the selection callback with its index; without a callback the buttons are inert.
class FilterOutlineButtonRow : public QWidget
{
    Q_OBJECT
public:
    FilterOutlineButtonRow(const QStringList &labels, int selectedIndex, std::function<void(int)> onSelected,
                           int spacing = 12, QWidget *parent = nullptr);

    ThemeButton *buttonAt(int index) const;
    int count() const { return int(m_buttons.size()); }

private:
    QList<ThemeButton *> m_buttons;
};

} // namespace velmora::design
