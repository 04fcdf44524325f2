/*
 * Provides three parts of the call screen: a small framed box for a video renderer, a fixed
 * waiting message and an error view. None of them acts on the call: the box and the error view
 * report clicks through the callbacks given to their constructors, and the waiting message takes
 * no input. The box works with a renderer made elsewhere, which holdRenderer() moves into it and
 * placeChildren() fits inside the frame.
 */
#include "features/im/call_screen/im_rtc_call_overlays.h"

#include "design_system/components/icon_button.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora::im {

namespace {

// The swap glyph in the box's lower right corner.
class PipSwapIcon : public QWidget
{
public:
    // Handles no mouse events itself, so a click on the glyph passes on to the box and counts as a
    // tap there.
    explicit PipSwapIcon(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imRtcCallPipSwap"));
        setToolTip(QStringLiteral("切换大小画面"));
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(rect());
        design::paintIcon(painter, QRectF(rect()), design::Icon::swapHoriz, Qt::white, 18);
    }
};

} // namespace

RtcCallPipBox::RtcCallPipBox(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_swapIcon(new PipSwapIcon(this))
{
    setObjectName(QStringLiteral("imRtcCallPip"));
    setFixedSize(kSize);
}

void RtcCallPipBox::setSwappable(bool swappable)
{
    m_swappable = swappable;
    m_swapIcon->setVisible(swappable);
    setCursor(swappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The renderer must not be null. As a child of the box it is deleted with it, unless it has been
// moved to another parent before.
void RtcCallPipBox::holdRenderer(QWidget *renderer)
{
    m_renderer = renderer;
    if (renderer->parentWidget() != this) {
        renderer->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        renderer->show();
    }
    placeChildren();
}

void RtcCallPipBox::placeChildren()
{
    // The renderer may have been given to another parent since; its geometry is then no longer
    // this box's to set.
    if (m_renderer && m_renderer->parentWidget() == this)
        m_renderer->setGeometry(rect().adjusted(1, 1, -1, -1));
    m_swapIcon->move(width() - m_swapIcon->width() - 6, height() - m_swapIcon->height() - 6);
    // A newly adopted renderer is stacked on top and would cover the glyph.
    m_swapIcon->raise();
}

void RtcCallPipBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void RtcCallPipBox::paintEvent(QPaintEvent *)
{
    // The frame is painted once per size and copied after: an antialiased fill of its size goes to the
    // raster engine's thread pool, and the paint would wait for it on every frame of the video inside.
    const qreal ratio = devicePixelRatioF();
    // Compares device pixels, so a move to a screen with another scale also redraws the frame: a
    // box of 100 by 150 needs 150 by 225 at a ratio of 1.5.
    if (m_frame.size() != size() * ratio) {
        m_frame = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter starts, so that the drawing below can use the widget's own
        // coordinates.
        m_frame.setDevicePixelRatio(ratio);
        m_frame.fill(Qt::transparent);
        QPainter frame(&m_frame);
        frame.setRenderHint(QPainter::Antialiasing);
        frame.setBrush(QColor(0, 0, 0, int(0.54 * 255)));
        frame.setPen(QPen(QColor(255, 255, 255, int(0.24 * 255)), 1));
        // A 1 px pen is centred on its path; the half-pixel inset puts the line on whole pixels
        // instead of spreading it over two.
        frame.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_frame);
}

void RtcCallPipBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the box cancels the tap. An empty callback is allowed here.
    if (m_swappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

RtcCallCallingBlock::RtcCallCallingBlock(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imRtcCallCallingBlock"));
    // Clicks go through to whatever lies beneath the message.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const design::AppTheme &theme = design::currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto *spinner = new design::Spinner(this);
    spinner->setColor(Qt::white);
    spinner->setFixedSize(44, 44);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *calling = new design::StyledLabel(QStringLiteral("正在呼叫…"), theme.text.titleMedium.withColor(Qt::white), this);
    calling->setAlignment(Qt::AlignHCenter);
    column->addWidget(calling);
    auto *waiting = new design::StyledLabel(QStringLiteral("等待对方接听"),
                                            theme.text.bodySmall.withColor(QColor(255, 255, 255, 170)), this);
    waiting->setAlignment(Qt::AlignHCenter);
    column->addWidget(waiting);
}

// Both buttons call onLeave, each through its own copy. It is called unchecked, so it must not be
// empty.
RtcCallErrorView::RtcCallErrorView(std::function<void()> onLeave, QWidget *parent)
    : QWidget(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 24, 24);
    m_close = new design::IconButton(design::Icon::close, Qt::white, this);
    m_close->setObjectName(QStringLiteral("imRtcCallErrorClose"));
    m_close->setToolTip(QStringLiteral("关闭"));
    connect(m_close, &QAbstractButton::clicked, this, [onLeave] { onLeave(); });
    column->addWidget(m_close, 0, Qt::AlignLeft);
    // This stretch and the equal one below the text keep icon and text midway between the two
    // buttons.
    column->addStretch(1);
    auto *icon = new design::IconView(design::Icon::errorOutline, QColor(255, 255, 255, int(0.45 * 255)), 48, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_text = new design::StyledLabel(QString(), theme.text.bodyLarge.withColor(Qt::white).withHeight(1.45), this);
    m_text->setObjectName(QStringLiteral("imRtcCallErrorText"));
    m_text->setAlignment(Qt::AlignHCenter);
    // Evens out the column's margins for the text: 8 + 16 gives 24 on the left, the same as on the
    // right, while the close button stays 8 px from the edge.
    m_text->setContentsMargins(16, 0, 0, 0);
    column->addWidget(m_text);
    column->addStretch(1);
    m_back = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("返回"), this);
    m_back->setObjectName(QStringLiteral("imRtcCallErrorBack"));
    m_back->setColors(QColor(255, 255, 255, 40), Qt::white);
    connect(m_back, &QAbstractButton::clicked, this, [onLeave] { onLeave(); });
    column->addWidget(m_back, 0, Qt::AlignHCenter);
}

// With ended set, both buttons are disabled and onLeave can no longer be triggered from here; a
// later call with false enables them again.
void RtcCallErrorView::setError(const QString &text, bool ended)
{
    m_text->setText(text);
    m_close->setEnabled(!ended);
    m_back->setEnabled(!ended);
}

} // namespace velmora::im
