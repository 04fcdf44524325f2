/*
 * Shows the gallery or the speaker pane beneath a layout switch. A choice on the switch or in the
 * speaker pane only calls the matching action, if one is set; m_layout changes in setState(),
 * which shows one pane, hides the other and hands the input to the one shown. Changes in either
 * pane are passed on as the stage's own shownChanged(), after which shownTiles() answers for the
 * current layout. Both panes share the rectangle that paintEvent() fills as their backdrop.
 */
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_stage_panes.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"

#include "design_system/components/selection_controls.h"
#include "l10n/active_localization.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

constexpr int kSwitchMaxWidth = 440;
constexpr int kPaneGap = 8;
constexpr qreal kPaneRadius = 12;

// The order is the switch's index, 0 for the gallery and 1 for the speaker; the constructor's
// callback, the icons and setState() rely on it.
QStringList switchLabels()
{
    return {l10n::pick(u"宫格"_s, u"Gallery"_s), l10n::pick(u"演讲者"_s, u"Speaker"_s)};
}

} // namespace

MeetingVideoStage::MeetingVideoStage(MeetingSpeakingPulse *pulse, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_switch(new design::SegmentedButton(switchLabels(), 0,
                                           [this](int index) {
                                               if (m_actions.onLayoutChanged)
                                                   m_actions.onLayoutChanged(index == 0 ? MeetingStageLayout::gallery
                                                                                        : MeetingStageLayout::speaker);
                                           },
                                           this))
    , m_gallery(new MeetingGalleryPane(pulse, this))
    , m_speaker(new MeetingSpeakerPane(pulse,
                                       [this](int index) {
                                           if (m_actions.onFocusChanged)
                                               m_actions.onFocusChanged(index);
                                       },
                                       this))
{
    setObjectName(u"meetingVideoStage"_s);
    m_switch->setObjectName(u"meetingStageLayoutSwitch"_s);
    m_switch->setSurfaceColors(InCallColors::white(0.7), InCallColors::white(0.24));
    m_switch->setIcons({design::Icon::gridView, design::Icon::person});
    // Agrees with m_layout, which starts as the gallery, until the first setState().
    m_speaker->hide();
    connect(m_gallery->grid(), &MeetingTileScroller::shownChanged, this, &MeetingVideoStage::shownChanged);
    connect(m_speaker, &MeetingSpeakerPane::shownChanged, this, &MeetingVideoStage::shownChanged);
}

QWidget *MeetingVideoStage::pane() const
{
    // The cast gives both branches one type, since the two pane classes do not convert to each
    // other.
    return m_layout == MeetingStageLayout::gallery ? static_cast<QWidget *>(m_gallery) : m_speaker;
}

QList<const MeetingStageTileWidget *> MeetingVideoStage::shownTiles() const
{
    QList<const MeetingStageTileWidget *> shown;
    if (m_layout == MeetingStageLayout::gallery) {
        for (const MeetingStageTileWidget *tile : m_gallery->grid()->shownTiles())
            shown.append(tile);
        return shown;
    }
    // Asks whether the main tile would show if the pane did, so the answer does not depend on the
    // stage itself being on screen.
    if (m_speaker->mainTile()->isVisibleTo(m_speaker))
        shown.append(m_speaker->mainTile());
    for (const MeetingStageTileWidget *tile : m_speaker->list()->shownTiles())
        shown.append(tile);
    return shown;
}

void MeetingVideoStage::setState(MeetingStageLayout layout, const MeetingStagePaneInput &input)
{
    // Set before the panes change, so that a listener to a pane's signal who calls shownTiles()
    // already gets the new layout.
    m_layout = layout;
    m_switch->setSelected(layout == MeetingStageLayout::gallery ? 0 : 1);
    m_gallery->setVisible(layout == MeetingStageLayout::gallery);
    m_speaker->setVisible(layout == MeetingStageLayout::speaker);
    // Only the pane shown is built: the other keeps no widgets of the tiles shown.
    if (layout == MeetingStageLayout::gallery)
        m_gallery->setInput(input);
    else
        m_speaker->setInput(input);
    Q_EMIT shownChanged();
}

void MeetingVideoStage::retranslate()
{
    m_switch->setLabels(switchLabels());
}

QRect MeetingVideoStage::paneRect() const
{
    // QRect::bottom() is the last row inside, hence the 1: a switch 40 high ends at row 39 and the
    // pane starts at 48. In a stage 600 high that leaves 552, and in one too short for the switch
    // the height is 0 rather than negative.
    const int top = m_switch->geometry().bottom() + 1 + kPaneGap;
    return QRect(0, top, width(), std::max(0, height() - top));
}

void MeetingVideoStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void MeetingVideoStage::place()
{
    const int switchWidth = meetingStageIsWide(width()) ? std::min(width(), kSwitchMaxWidth) : width();
    // Must come before paneRect(), which reads the switch's geometry.
    m_switch->setGeometry(0, 0, switchWidth, m_switch->sizeHint().height());
    const QRect pane = paneRect();
    // Both panes are placed, the hidden one too, so that it has its size when the layout changes.
    m_gallery->setGeometry(pane);
    m_speaker->setGeometry(pane);
}

void MeetingVideoStage::paintEvent(QPaintEvent *)
{
    // The backdrop with rounded corners: the body filled square, only the four corners antialiased (a
    // rounded path of the whole pane costs milliseconds on each repaint beneath a tile).
    QPainter painter(this);
    const QRect pane = paneRect();
    const int r = int(kPaneRadius);
    // The two rectangles form a cross that leaves only the corner squares open: for a pane of 600
    // by 400 and a radius of 12 they are 576 by 400 and 600 by 376.
    painter.fillRect(pane.adjusted(r, 0, -r, 0), InCallColors::stage());
    painter.fillRect(pane.adjusted(0, r, 0, -r), InCallColors::stage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InCallColors::stage());
    // Each circle is 24 across and fills one corner with its outer quarter; the rest falls on the
    // body in the same colour, so a translucent stage colour would show the overlap. In a pane 600
    // wide from x 0, the right circles start at 599 + 1 - 24 = 576.
    for (const QPoint corner : {pane.topLeft(), QPoint(pane.right() + 1 - 2 * r, pane.top()),
                                QPoint(pane.left(), pane.bottom() + 1 - 2 * r),
                                QPoint(pane.right() + 1 - 2 * r, pane.bottom() + 1 - 2 * r)})
        painter.drawEllipse(QRect(corner, QSize(2 * r, 2 * r)));
}

} // namespace velmora::meeting
