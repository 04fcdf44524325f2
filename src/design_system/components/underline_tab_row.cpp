/*
 * Shows a strip of custom-painted tabs inside a scroll area whose scroll bars are hidden. The
 * constructor builds one chip per label and binds each chip's callback to its index. Every resize
 * adds up the label widths and hands all chips one shared padding, after which the strip takes its
 * new size. The selection is fixed at construction: a tap reports its index and does not move the
 * underline.
 */
#include "design_system/components/underline_tab_row.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/styled_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora::design {
namespace {

constexpr int kTabPaddingH = 24;
// Where the tabs would not all fit with their full padding, it shrinks evenly down to this.
constexpr int kTightTabPaddingH = 8;
constexpr int kTabPaddingV = 12;
constexpr int kUnderline = 2;
constexpr int kTabGap = 12;
constexpr qreal kInkRadius = 4;

// One tab of the row.
class UnderlineTabChip : public QWidget
{
public:
    UnderlineTabChip(const QString &label, bool selected, std::function<void()> onTap)
        : m_label(label)
        , m_selected(selected)
        , m_onTap(std::move(onTap))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Without a callback the chip takes neither the hand cursor nor the focus, and the input
        // handlers test m_onTap again before acting.
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const StyledText text = labelText();
        // The underline is counted whether or not the chip is selected, which keeps all chips
        // equally high: a line height of 20 gives 20 + 24 + 2 = 46.
        return QSize(labelWidth() + 2 * m_padding, int(std::ceil(text.style().lineHeight())) + 2 * kTabPaddingV + kUnderline);
    }
    int labelWidth() const { return int(std::ceil(labelText().naturalWidth())); }
    void setPadding(int padding)
    {
        if (padding == m_padding)
            return;
        m_padding = padding;
        updateGeometry();
        update();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_onTap && (m_pressed || underMouse() || hasFocus())) {
            QColor ink = QColor::fromRgba(tokens::kBrandBlue);
            ink.setAlphaF(m_pressed ? 0.12 : 0.06);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRoundedRect(QRectF(rect()), kInkRadius, kInkRadius);
        }
        const StyledText text = labelText();
        // At its hinted width the chip offers the label labelWidth() + 1, slightly more than it
        // needs, so the one-line text is not cut.
        text.paint(painter, QPointF(m_padding, kTabPaddingV), width() - 2 * m_padding + 1);
        if (m_selected)
            painter.fillRect(QRectF(0, height() - kUnderline, width(), kUnderline), QColor::fromRgba(tokens::kBrandBlue));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // An ignored press travels on to the parent widget. An accepted one makes Qt send the
        // matching release here too, even when the pointer has moved off the chip.
        if (!m_onTap || event->button() != Qt::LeftButton)
            return event->ignore();
        m_pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_onTap || !m_pressed)
            return event->ignore();
        m_pressed = false;
        update();
        // Releasing outside the chip cancels the tap. The callback comes last, after the pressed
        // state is cleared, and nothing in the chip is touched after it.
        if (rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (m_onTap && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
            return m_onTap();
        QWidget::keyPressEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_pressed = false;
        update();
        QWidget::leaveEvent(event);
    }

private:
    StyledText labelText() const
    {
        const QRgb color = m_selected ? tokens::kBrandBlue : tokens::kCaption;
        return StyledText(m_label, currentTheme().text.titleSmall.withWeight(600).withColor(QColor::fromRgba(color)), 1);
    }

    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_pressed = false;
    int m_padding = kTabPaddingH;
};

} // namespace

UnderlineScrollTabRow::UnderlineScrollTabRow(const QStringList &labels, int selectedIndex,
                                             std::function<void(int)> onTap, QWidget *parent)
    : QScrollArea(parent)
    , m_selected(selectedIndex)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the size adjustSize() gives it, which lets it be wider than the view and
    // scroll.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        std::function<void()> tap;
        if (onTap)
            tap = [onTap, i] { onTap(i); };
        auto *chip = new UnderlineTabChip(labels[i], i == selectedIndex, std::move(tap));
        chip->setObjectName(QStringLiteral("tab%1").arg(i));
        // The layout makes the strip the chip's parent and so its owner; m_tabs holds plain
        // pointers to the chips.
        row->addWidget(chip);
        row->addSpacing(kTabGap);
        m_tabs.append(chip);
    }
    strip->adjustSize();
    setWidget(strip);
    // setWidget() switches the strip's background fill on, so it has to be switched off again
    // after that call.
    strip->setAutoFillBackground(false); // the page shows through, as everywhere
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(strip->sizeHint().height());
}

QWidget *UnderlineScrollTabRow::tabAt(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index] : nullptr;
}

QSize UnderlineScrollTabRow::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

void UnderlineScrollTabRow::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitTabs();
}

// Picks one padding for all tabs from the width left after the labels and the gaps. Three labels
// of 80 in a view of 400 leave 400 - 240 - 36 = 124, so each of the six sides gets 20. A view of
// 500 would give 37, held to 24; a view of 300 would give 4, raised to 8, and the row of 324 then
// scrolls.
void UnderlineScrollTabRow::fitTabs()
{
    // The division below needs at least one tab.
    if (m_tabs.isEmpty())
        return;
    int labels = 0;
    for (QWidget *tab : std::as_const(m_tabs))
        labels += static_cast<UnderlineTabChip *>(tab)->labelWidth();
    const int spare = viewport()->width() - labels - kTabGap * int(m_tabs.size());
    const int padding = std::clamp(spare / (2 * int(m_tabs.size())), kTightTabPaddingH, kTabPaddingH);
    for (QWidget *tab : std::as_const(m_tabs))
        static_cast<UnderlineTabChip *>(tab)->setPadding(padding);
    // The scroll area does not resize the strip, so it has to take up the changed chip widths
    // here.
    widget()->adjustSize();
}

void UnderlineScrollTabRow::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Sideways movement wins over vertical. A usual wheel notch of 120 moves the row by 60 pixels,
    // a positive one towards the first tab, and setValue() stops at both ends.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace velmora::design
