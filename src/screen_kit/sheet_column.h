#pragma once

#include "design_system/components/theme_button.h"

#include <QMargins>
#include <QWidget>

#include <any>
#include <optional>

class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::kit {

// A sheet's or dialog's bold title.
design::StyledLabel *sheetTitle(const QString &text);

// The content of a sheet or dialog laid out as one column: its bold title, what the caller adds to
// column(), then the buttons that end it, all in the kit's scroll body so that a short window still
// reaches every control. With `pinnedButtons` the buttons stand under the scroll body instead, inside
// those margins. The column is the widget to show (ModalHost::showSheet or showDialog); its buttons
// close it through ModalHost::finish.
class SheetColumn : public QWidget
{
public:
    struct Look
    {
        QMargins margins{20, 4, 20, 12};
        int spacing = 10;
        std::optional<QMargins> pinnedButtons;
    };

    SheetColumn(const QString &objectName, const QString &title, Look look);

    // Where the content goes, under the title.
    QVBoxLayout *column() const { return m_column; }

    // A button after those added before; what it does is the caller's.
    design::ThemeButton *addButton(const QString &objectName, design::ButtonVariant variant, const QString &label);
    // A button that closes the sheet with `answer`.
    design::ThemeButton *addClosingButton(const QString &objectName, design::ButtonVariant variant,
                                          const QString &label, std::any answer);
    // The text button "取消" / "Cancel", which closes the sheet without an answer.
    design::ThemeButton *addCancelButton(const QString &objectName);

private:
    QVBoxLayout *m_column;
    QVBoxLayout *m_buttons;
};

} // namespace velmora::kit
