/*
 * Lays out the stage's tiles as a scrolling grid or as one main tile with a list beside or below
 * it. A pane stores its whole input, asks a geometry function for placements at its current size,
 * and turns each placement into a view through viewOf. This rebuild runs on new input and on
 * resize. The scrollers get a callback that reads m_input and m_facts from the pane, so both are
 * brought up to date before the callback is handed over.
 */
#include "features/meeting/in_call/stage/meeting_stage_panes.h"

#include "features/meeting/in_call/stage/meeting_tile_scroller.h"

#include "core/log/log.h"
#include "core/webrtc/video_renderer.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// The fallback of a lone remote tile to the one renderer held is worth a (throttled) line.
void logFallback(const MeetingTileView &view, const MeetingStageMedia &media)
{
    // A remote tile's video comes out of media.renderers, so the map has a first key once this
    // test is passed.
    if (!view.video || view.tile.isSelf || (view.tile.rtcUid && media.renderers.contains(*view.tile.rtcUid)))
        return;
    log::writeRaw(u"meeting_in_call",
                  u"rtc fallback by single remote memberUid=%1 mappedUid=%2"_s
                      .arg(view.tile.rtcUid ? QString::number(*view.tile.rtcUid) : u"null"_s)
                      .arg(media.renderers.firstKey()));
}

// The view of the tile a placement puts on the stage; a placement past the tiles gets the placeholder.
MeetingTileView viewOf(const MeetingTilePlacement &placement, const MeetingStagePaneInput &input,
                       const MeetingTileViewFacts &facts)
{
    MeetingTileView view;
    // With 3 tiles, index 3 and index -1 both fall to the else branch: the view keeps its
    // rectangle and role but no video, so logFallback stays quiet for it.
    if (placement.tileIndex >= 0 && placement.tileIndex < input.tiles.size())
        view = meetingTileView(input.tiles[placement.tileIndex], placement, input.media, facts);
    else
        view.placement = placement;
    // Set for both branches, since meetingTileView leaves this field alone.
    view.wideScreen = input.wideScreen;
    logFallback(view, input.media);
    return view;
}

} // namespace

MeetingGalleryPane::MeetingGalleryPane(MeetingSpeakingPulse *pulse, QWidget *parent)
    : QWidget(parent)
    , m_grid(new MeetingTileScroller(Qt::Vertical, pulse, {}, this))
{
    setObjectName(u"meetingStageGallery"_s);
}

void MeetingGalleryPane::setInput(const MeetingStagePaneInput &input)
{
    m_input = input;
    rebuild();
}

void MeetingGalleryPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid fills the pane before rebuild lays the cells out for that same size.
    m_grid->setGeometry(rect());
    rebuild();
}

void MeetingGalleryPane::rebuild()
{
    MeetingGalleryGeometry geometry = meetingGalleryGeometry(size(), int(m_input.tiles.size()));
    // Worked out once for the whole list, then shared by the views of all cells.
    m_facts = meetingTileViewFacts(m_input.tiles, m_input.media);
    m_grid->setPlacements(std::move(geometry.cells), geometry.contentHeight,
                          [this](const MeetingTilePlacement &placement) { return viewOf(placement, m_input, m_facts); });
}

// onFocus is copied for the sidebar and moved into the strip. Members are initialised in the order
// of their declaration, so m_strip has to stay declared after m_sidebarList, or the sidebar would
// copy an emptied function.
MeetingSpeakerPane::MeetingSpeakerPane(MeetingSpeakingPulse *pulse, std::function<void(int)> onFocus, QWidget *parent)
    : QWidget(parent)
    , m_main(new MeetingStageTileWidget(pulse, {}, this))
    , m_sidebarList(new MeetingTileScroller(Qt::Vertical, pulse, onFocus, this))
    , m_strip(new MeetingTileScroller(Qt::Horizontal, pulse, std::move(onFocus), this))
{
    setObjectName(u"meetingStageSpeaker"_s);
    m_sidebarList->setObjectName(u"meetingStageSidebar"_s);
    m_strip->setObjectName(u"meetingStageStrip"_s);
    // Matches m_sidebar, which starts false, until the first rebuild decides.
    m_sidebarList->hide();
    for (MeetingTileScroller *list : {m_sidebarList, m_strip})
        connect(list, &MeetingTileScroller::shownChanged, this, &MeetingSpeakerPane::shownChanged);
}

void MeetingSpeakerPane::setInput(const MeetingStagePaneInput &input)
{
    m_input = input;
    rebuild();
}

void MeetingSpeakerPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void MeetingSpeakerPane::rebuild()
{
    const int count = int(m_input.tiles.size());
    MeetingSpeakerGeometry geometry = meetingSpeakerGeometry(size(), count, m_input.focusIndex);
    m_facts = meetingTileViewFacts(m_input.tiles, m_input.media);
    // Without tiles the main tile gets an empty view and is hidden below, which also takes the
    // previous video from it.
    MeetingTileView main = count > 0 ? viewOf(geometry.main, m_input, m_facts) : MeetingTileView{};
    main.wideScreen = m_input.wideScreen;
    // The card's rectangle is worked out from the main tile's size alone, so it is relative to
    // that tile's top left corner; paintMain moves it into place.
    if (const std::optional<QRectF> card = meetingSelfCardRect(geometry.main.rect.size(), m_input.tiles,
                                                               geometry.mainIndex, m_input.media.localVideoOn)) {
        for (const MeetingStageTile &tile : m_input.tiles) {
            if (tile.isSelf) {
                main.selfCard = tile;
                break;
            }
        }
        main.selfCardRect = *card;
    }
    m_main->setView(main);
    // This is the box without the glow's margin. setBox adds the margin, so the widget reaches
    // past this rectangle while the main member speaks.
    m_main->setBox(geometry.main.rect.toAlignedRect());
    m_main->setVisible(count > 0);

    // Set before list() is called below, which picks the sidebar or the strip by it.
    m_sidebar = geometry.sidebar;
    m_listArea = geometry.listArea;
    m_sidebarList->setVisible(m_sidebar);
    m_strip->setVisible(!m_sidebar);
    MeetingTileScroller *shown = list();
    shown->setGeometry(geometry.listArea.toAlignedRect());
    shown->setPlacements(std::move(geometry.entries), geometry.listExtent,
                         [this](const MeetingTilePlacement &placement) { return viewOf(placement, m_input, m_facts); });
    // The other list lets go of its tiles' videos.
    (m_sidebar ? m_strip : m_sidebarList)->setPlacements({}, 0, {});
    // The sidebar's background is painted by the pane itself and moves with m_listArea.
    update();
    Q_EMIT shownChanged();
}

void MeetingSpeakerPane::paintEvent(QPaintEvent *)
{
    if (!m_sidebar)
        return;
    QPainter painter(this);
    painter.fillRect(m_listArea, QColor(0xFF0E0E10));
    // A faint line, one unit wide, along the sidebar's left edge, over the fill.
    painter.fillRect(QRectF(m_listArea.left(), m_listArea.top(), 1, m_listArea.height()), QColor(255, 255, 255, 20));
}

} // namespace velmora::meeting
