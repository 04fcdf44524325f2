#pragma once

#include "design_system/utils/icons.h"

#include <QAbstractButton>

#include <optional>

namespace velmora::design {

enum class ButtonVariant { filled, outlined, text };

// A button painted from the theme's button defaults: filled (primary fill, shadow), outlined (outline
// border) or text (no frame). A button without a click receiver can be disabled with setEnabled(false),
// which greys it out. When focused it answers Space and Enter.
class ThemeButton : public QAbstractButton
{
    Q_OBJECT
public:
    ThemeButton(ButtonVariant variant, const QString &label, QWidget *parent = nullptr);

    ButtonVariant variant() const { return m_variant; }
    void setLeadingIcon(std::optional<Icon> icon);
    // Replaces the theme's colours (a destructive confirm button is red with white text); disabled, the
    // button greys out to `foreground` at 38 %.
    void setColors(const QColor &background, const QColor &foreground);

    QColor backgroundColor() const;
    QColor foregroundColor() const;

    // While busy the button shows a small progress ring in place of its label, keeps its size and the look
    // of an enabled button, and does not react to a click or a key.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ButtonVariant m_variant;
    std::optional<Icon> m_icon;
    QColor m_background;
    QColor m_foreground;
    bool m_hovered = false;
    bool m_busy = false;
    int m_spinTimer = 0;
    int m_spinFrame = 0;
};

} // namespace velmora::design
