#pragma once

#include "design_system/components/theme_button.h"

#include <QMargins>
#include <QWidget>

#include <any>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::kit {

// A sheet's or dialog's bold title.
design::StyledLabel *sheetTitle(const QString &text);

// The content of a sheet or dialog laid out as one column: its title (named after the column, with
// "Title" after its name), what the caller adds to column(), then the buttons that end it, all in the
// kit's scroll body, as tall as its content, so that a short window still reaches every control and a
// column whose content grows grows with it. With `pinnedButtons` the buttons stand under the scroll body
// instead, inside those margins. The column is the widget to show (ModalHost::showSheet or showDialog);
// its buttons close it through ModalHost::finish.
class SheetColumn : public QWidget
{
public:
    enum class Title {
        sheet,   // bold, large (sheetTitle)
        dialog,  // a dialog's headline
        compact, // semi-bold, medium: over a tall list or a form
    };
    enum class Buttons {
        stacked,     // one under the other, as wide as the column
        trailingRow, // side by side at the trailing end, a dialog's actions
        evenRow,     // side by side, sharing the width
    };
    struct Look
    {
        QMargins margins{20, 4, 20, 12};
        int spacing = 10; // also between buttons side by side
        std::optional<QMargins> pinnedButtons;
        Title title = Title::sheet;
        Buttons buttons = Buttons::stacked;
    };
    // A dialog's look: its headline, wide margins, the actions at the trailing end.
    static Look dialogLook();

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
    // Where the buttons go: the row of those side by side, made under the content at the first button.
    QBoxLayout *buttonLayout();

    QVBoxLayout *m_column;
    QVBoxLayout *m_buttonHolder; // the column, or the layout pinned under the scroll body
    QBoxLayout *m_buttons = nullptr;
    Buttons m_arrangement;
    int m_spacing;
};

} // namespace velmora::kit
