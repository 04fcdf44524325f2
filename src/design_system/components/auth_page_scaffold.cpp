/*
 * Stacks an optional app bar over an area that holds a scroll area and an optional corner view.
 * The body sits in an AlignedBox, which has no layout and computes the body's width, height and
 * position itself. The scroll area resizes that box to its viewport, or taller when
 * heightForWidth() asks for more, and each resize places the body again. The area below the bar
 * has no layout either: an event filter on it sizes the scroll area and pins the corner view
 * whenever it is resized.
 */
#include "design_system/components/auth_page_scaffold.h"
#include "design_system/components/scroll_indicator.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::design {
namespace {

constexpr int kCornerInset = 16;

// Holds the content at most maxWidth wide, placed by the alignment, inside the padding; as tall as
// the viewport or as the content, whichever is more.
class AlignedBox : public QWidget
{
public:
    AlignedBox(QWidget *content, int maxWidth, Qt::Alignment alignment, QMargins padding)
        : m_content(content)
        , m_maxWidth(maxWidth)
        , m_alignment(alignment)
        , m_padding(padding)
    {
        m_content->setParent(this);
        // With no layout in the box, this filter is how a change inside the content leads to a new
        // height and position.
        m_content->installEventFilter(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // QScrollArea asks a resizable widget without a layout for heightForWidth() only if its
        // size policy has this flag. Without it the box would stay as tall as the viewport and
        // longer content could not be scrolled to.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    int contentWidth(int width) const
    {
        // With a maximum of 400 and 16 of padding on both sides, a width of 600 gives 400 and a
        // width of 360 gives 328. A width smaller than the padding gives 0, not a negative number.
        return std::max(0, std::min(m_maxWidth, width - m_padding.left() - m_padding.right()));
    }
    int contentHeight(int width) const
    {
        const int w = contentWidth(width);
        int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : -1;
        // Reached when the content has no height-for-width or answers with a negative height; its
        // plain size hint then decides.
        if (h < 0)
            h = m_content->sizeHint().height();
        return std::max(h, m_content->minimumSizeHint().height());
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return contentHeight(width) + m_padding.top() + m_padding.bottom();
    }
    QSize sizeHint() const override
    {
        const int w = std::min(m_maxWidth, m_content->sizeHint().width()) + m_padding.left() + m_padding.right();
        return QSize(w, heightForWidth(w));
    }
    // Lets the box become as narrow as the viewport. With a larger minimum the content could be
    // cut off at the side, because the horizontal scroll bar is switched off.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_content && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        // Not consumed: the content still has to handle its own layout request.
        return false;
    }

private:
    // Horizontal centring is the default, which a left or right alignment overrides. In a box 600
    // wide with 16 of padding, the inner width is 568, so content 400 wide starts at 16 + 84 =
    // 100.
    void place()
    {
        const QRect inner = rect().marginsRemoved(m_padding);
        const int w = contentWidth(width());
        const int h = contentHeight(width());
        int x = inner.left() + (inner.width() - w) / 2;
        if (m_alignment & Qt::AlignLeft)
            x = inner.left();
        else if (m_alignment & Qt::AlignRight)
            x = inner.right() + 1 - w;
        // Starts at the top and moves down only if there is room to spare, so content taller than
        // the inner area never begins above the padding.
        int y = inner.top();
        if ((m_alignment & Qt::AlignVCenter) && h < inner.height())
            y = inner.top() + (inner.height() - h) / 2;
        else if ((m_alignment & Qt::AlignBottom) && h < inner.height())
            y = inner.bottom() + 1 - h;
        m_content->setGeometry(x, y, w, h);
    }

    QWidget *m_content;
    int m_maxWidth;
    Qt::Alignment m_alignment;
    QMargins m_padding;
};

} // namespace

AuthPageScaffold::AuthPageScaffold(QWidget *body, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_body(body)
    , m_corner(options.corner)
    , m_scroll(new QScrollArea)
    , m_area(new QWidget)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options.appBar)
        column->addWidget(options.appBar);
    column->addWidget(m_area, 1);

    // The scroll area gets a parent but no layout, so that the corner view can overlap it;
    // placeCorner() sets its geometry.
    m_scroll->setParent(m_area);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::ClickFocus); // no Tab stop of its own: Tab goes from control to control
    // The box must follow the viewport's width, or its alignment would be worked out against the
    // wrong width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    // The viewport is a widget of its own, so its background has to be switched off as well for
    // what lies behind to show through.
    m_scroll->viewport()->setAutoFillBackground(false);
    new ScrollIndicator(m_scroll);
    auto *box = new AlignedBox(body, options.maxContentWidth, options.alignment, options.padding);
    box->setAutoFillBackground(false);
    m_scroll->setWidget(box);
    if (m_corner) {
        m_corner->setParent(m_area);
        m_corner->raise();
    }
    m_area->installEventFilter(this);
}

bool AuthPageScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        placeCorner();
    return QWidget::eventFilter(watched, event);
}

// Also sizes the scroll area, so it must run on every resize even when there is no corner view. In
// an area of 400 by 600, a corner view of 48 by 48 lands at 336, 536.
void AuthPageScaffold::placeCorner()
{
    m_scroll->setGeometry(m_area->rect());
    if (!m_corner)
        return;
    const QSize hint = m_corner->sizeHint();
    m_corner->setGeometry(m_area->width() - kCornerInset - hint.width(), m_area->height() - kCornerInset - hint.height(),
                          hint.width(), hint.height());
    m_corner->raise();
}

} // namespace velmora::design
