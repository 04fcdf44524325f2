/*
 * Shows a shared screen as a 16:9 panel, or as a small button that brings the panel back. A click
 * does not change the state here: the buttons call onHide or onShow, and the owner answers through
 * setState(). That binds the renderer to the feed, swaps the buttons and places the widget again
 * in the area last given to placeIn(). Show and hide events pass the widget's visibility on to the
 * feed.
 */
#include "features/meeting/in_call/stage/meeting_presenter_overlay.h"

#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_stage_painting.h"
#include "features/meeting/in_call/stage/meeting_stage_tile.h"
#include "features/meeting/in_call/stage/meeting_video_feed.h"

#include "core/webrtc/video_renderer.h"
#include "design_system/components/icon_button.h"
#include "design_system/utils/painting.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

constexpr int kSide = 12;
constexpr int kPanelBottom = 92;
constexpr int kButtonBottom = 88;
constexpr int kButtonSide = 48;
constexpr qreal kRadius = 12;

} // namespace

MeetingPresenterOverlay::MeetingPresenterOverlay(std::function<void()> onHide, std::function<void()> onShow,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_onHide(std::move(onHide))
    , m_onShow(std::move(onShow))
    , m_feed(new MeetingVideoFeed([this] { update(); }, this))
    , m_close(new design::IconButton(design::Icon::close, Qt::white, this))
    , m_open(new design::IconButton(design::Icon::desktopWindows, Qt::white, this))
{
    setObjectName(u"meetingPresenterOverlay"_s);
    m_close->setObjectName(u"meetingPresenterHide"_s);
    m_close->setBoxSize(32);
    m_close->setGlyphSize(20);
    m_open->setObjectName(u"meetingPresenterShow"_s);
    m_open->setBoxSize(kButtonSide);
    m_open->setBackground(QColor(0xFFFF8F00), 4);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a missing callback is skipped, here and below.
        if (m_onHide)
            m_onHide();
    });
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_onShow)
            m_onShow();
    });
}

MeetingPresenterOverlay::~MeetingPresenterOverlay() = default;

bool MeetingPresenterOverlay::hasPresenterVideo() const
{
    // A bound video without a frame yet still counts as none. The pointer is dereferenced only
    // after the first check has accepted it.
    return meetingRendererHasVideo(m_presenter) && m_presenter->hasFrame();
}

void MeetingPresenterOverlay::setState(bool expanded, webrtc::VideoRenderer *presenter, const Texts &texts)
{
    m_expanded = expanded;
    m_presenter = presenter;
    m_texts = texts;
    // Listened to from the binding on, so that its first frame replaces the waiting text.
    m_feed->setSource(meetingRendererHasVideo(presenter) ? presenter : nullptr,
                      MeetingVideoFeed::identityFor(u"present"_s, std::nullopt, presenter));
    m_close->setToolTip(texts.hideTooltip);
    m_open->setToolTip(texts.showTooltip);
    m_close->setVisible(expanded);
    m_open->setVisible(!expanded);
    // Panel and button differ in size and position, so a changed flag needs a new geometry. Before
    // the first placeIn() the area is null and the panel gets no size.
    placeIn(m_area);
    update();
}

void MeetingPresenterOverlay::placeIn(const QRect &area)
{
    m_area = area;
    if (!m_expanded) {
        // QRect::right() and bottom() lie one pixel inside the edge, hence the + 1. In an 800 x
        // 600 area at the origin the button lands at x = 800 - 12 - 48 = 740 and y = 600 - 88 - 48
        // = 464.
        setGeometry(area.right() + 1 - kSide - kButtonSide, area.bottom() + 1 - kButtonBottom - kButtonSide, kButtonSide,
                    kButtonSide);
        m_open->setGeometry(rect());
        return;
    }
    // 16:9 inside the room left between the sides and 92 above the bottom.
    const int maxWidth = std::max(0, area.width() - 2 * kSide);
    // kSide is taken off here too, which keeps the panel at least 12 below the top.
    const int maxHeight = std::max(0, area.height() - kPanelBottom - kSide);
    // A 1000 x 700 area leaves 976 x 596, where the width decides and gives 976 x 549. At 1000 x
    // 600 the height decides and gives 881 x 496.
    QSize panel = QSize(16, 9).scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
    setGeometry(area.left() + (area.width() - panel.width()) / 2, area.bottom() + 1 - kPanelBottom - panel.height(),
                panel.width(), panel.height());
    // Must follow setGeometry(), because width() has to be the new panel's.
    m_close->move(width() - 4 - m_close->width(), 4);
    m_close->raise();
}

void MeetingPresenterOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_feed->setShown(true);
}

void MeetingPresenterOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_feed->setShown(false);
}

void MeetingPresenterOverlay::paintEvent(QPaintEvent *)
{
    if (!m_expanded)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel pen is centred on the path, so half of it is inset to keep the whole border
    // inside the widget.
    const QRectF panel = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(design::withAlpha(InCallColors::amber(), 0.55), 1.5));
    painter.setBrush(design::withAlpha(Qt::black, 0.87));
    painter.drawRoundedRect(panel, kRadius, kRadius);
    // Clears the inner half of the border, and the feed's corner radius is reduced to fit.
    const QRectF inside = panel.adjusted(1.5, 1.5, -1.5, -1.5);
    if (hasPresenterVideo()) {
        m_feed->paint(painter, inside, MeetingVideoFit::contain, false, kRadius - 2);
        return;
    }
    stage_painting::elidedText(painter, inside, m_texts.waiting, InCallTextStyles::pipName(), Qt::AlignCenter);
}

} // namespace velmora::meeting
