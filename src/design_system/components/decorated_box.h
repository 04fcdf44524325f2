#pragma once

#include "design_system/theme/app_shadows.h"

#include <QMargins>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velmora::design {

// A box painted from a decoration (shadows, fill, border, radius) around a column of content. The
// widget's rectangle is the box plus its outer margins: the room its shadows are painted in and the
// space that a design puts around the box (such as space below a card). With a tap callback the box
// reacts to clicks and to Enter or Space while focused; without one it ignores input.
class DecoratedBox : public QWidget
{
    Q_OBJECT
public:
    explicit DecoratedBox(QWidget *parent = nullptr);

    void setDecoration(const BoxDecoration &decoration);
    const BoxDecoration &decoration() const { return m_decoration; }
    // Space outside the painted box.
    void setOuterMargins(const QMargins &margins);
    QMargins outerMargins() const { return m_outer; }
    // Space inside the box around the content, measured from the inner edge of the border.
    void setPadding(const QMargins &padding);
    void setTapCallback(std::function<void()> callback);
    bool isTappable() const { return bool(m_onTap); }

    // The painted box in widget coordinates.
    QRectF boxRect() const;
    // The column that holds the content.
    QVBoxLayout *contentLayout() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateMargins();

    BoxDecoration m_decoration;
    QMargins m_outer;
    QMargins m_padding;
    QVBoxLayout *m_column;
    std::function<void()> m_onTap;
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace velmora::design
