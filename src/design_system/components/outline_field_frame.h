#pragma once

#include "design_system/theme/text_style.h"
#include "design_system/utils/icons.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace velmora::design {

struct AppTheme;

// How a text field's frame looks: its fill, its border when enabled and when focused, its corners and
// the padding around the text.
struct FieldLook
{
    QColor fill = Qt::transparent;
    QColor enabledBorder;
    qreal enabledBorderWidth = 1;
    QColor focusedBorder;
    qreal focusedBorderWidth = 2;
    qreal radius = 4;
    QMargins padding = QMargins(16, 12, 16, 12);

    // The theme's text-input defaults (filled, outline border radius 4, 1 px muted / 2 px brand blue):
    // the current theme's, or the given one's (a dark panel's field in a light window).
    static FieldLook fromTheme();
    static FieldLook fromTheme(const AppTheme &theme);
};

// The painted frame of a text field around its editor (a line or a multi-line editor): fill, a border
// that thickens and turns blue while the editor has focus, an optional leading icon and an optional
// trailing view in a box at least 40 by 40. Clicking the frame focuses the editor.
class OutlineFieldFrame : public QWidget
{
    Q_OBJECT
public:
    OutlineFieldFrame(QWidget *editor, const FieldLook &look, QWidget *parent = nullptr);

    void setLeadingIcon(Icon icon, const QColor &color, int size = 24);
    void setTrailingView(QWidget *view);

    QWidget *editor() const { return m_editor; }
    const FieldLook &look() const { return m_look; }
    bool hasLeadingIcon() const { return m_leading.has_value(); }
    // The border as it is drawn now.
    QColor borderColor() const;
    qreal borderWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMargins();

    QWidget *m_editor;
    FieldLook m_look;
    QHBoxLayout *m_row;
    std::optional<Icon> m_leading;
    QColor m_leadingColor;
    int m_leadingSize = 24;
    QWidget *m_trailingBox = nullptr;
};

// Makes a line or multi-line editor frameless and see-through (the frame paints behind it), with its
// text in `text` and its hint in `hintColor`.
void styleFieldEditor(QWidget *editor, const TextStyle &text, const QColor &hintColor);

} // namespace velmora::design
