/*
 * Shows a bubble with the value's label above the thumb while the thumb is held. Pressing creates
 * the bubble on first use, then places and shows it; each value change rewrites and moves it;
 * releasing hides it for the next press. The bubble is a child of the window, not of the slider,
 * so it can reach beyond the slider's own area.
 */
#include "design_system/components/value_slider.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kBubblePaddingH = 8;
constexpr int kBubblePaddingV = 4;
constexpr int kBubbleGap = 4;
constexpr qreal kBubbleRadius = 6;

// The label over the thumb: white text on the primary colour.
class ValueBubble : public QWidget
{
public:
    explicit ValueBubble(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("sliderValueBubble"));
        // Mouse events pass through to whatever lies under the bubble.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setText(const QString &text)
    {
        m_text = StyledText(text, currentTheme().text.labelMedium.withWeight(600).withColor(Qt::white), 1);
        // The text size rounded up, plus 8 on each side and 4 above and below: text of 21.3 by 16
        // gives a bubble of 38 by 24.
        resize(int(std::ceil(m_text.naturalWidth())) + 2 * kBubblePaddingH,
               int(std::ceil(m_text.style().lineHeight())) + 2 * kBubblePaddingV);
        update();
    }
    QString text() const { return m_text.text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme().colors.primary);
        painter.drawRoundedRect(QRectF(rect()), kBubbleRadius, kBubbleRadius);
        m_text.paint(painter, QPointF(kBubblePaddingH, kBubblePaddingV), width() - 2 * kBubblePaddingH + 1);
    }

private:
    StyledText m_text;
};

} // namespace

ValueSlider::ValueSlider(int steps, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, steps);
    // The default page step of QSlider is 10, which would skip values here.
    setPageStep(1);
    connect(this, &QSlider::sliderPressed, this, &ValueSlider::showBubble);
    connect(this, &QSlider::sliderReleased, this, &ValueSlider::hideBubble);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (m_bubble)
            placeBubble();
    });
}

// The window owns the bubble, so without this it would outlive the slider.
ValueSlider::~ValueSlider() { delete m_bubble.data(); }

void ValueSlider::setValueLabel(std::function<QString(int step)> label) { m_label = std::move(label); }

QString ValueSlider::valueLabel() const { return m_label ? m_label(value()) : QString(); }

QWidget *ValueSlider::valueBubble() const { return m_bubble.data(); }

void ValueSlider::showBubble()
{
    // Without a label function no bubble is ever created.
    if (!m_label)
        return;
    if (!m_bubble)
        m_bubble = new ValueBubble(window());
    placeBubble();
    m_bubble->show();
    m_bubble->raise();
}

void ValueSlider::placeBubble()
{
    auto *bubble = static_cast<ValueBubble *>(m_bubble.data());
    // The text goes first because it resizes the bubble, and the position below depends on that
    // size.
    bubble->setText(valueLabel());
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint thumbTop = mapTo(window(), QPoint(thumb.center().x(), thumb.top()));
    // Centred over the thumb with a gap of 4: a thumb top at (100, 50) puts a bubble of 38 by 24
    // at (81, 22).
    bubble->move(thumbTop.x() - bubble->width() / 2, thumbTop.y() - kBubbleGap - bubble->height());
}

void ValueSlider::hideBubble()
{
    if (m_bubble)
        m_bubble->hide();
}

} // namespace velmora::design
