/*
 * Chooses the video for each tile and paints the tile in the manner of its role.
 * meetingTileViewFacts looks at all renderers and tiles once, and meetingTileView then uses those
 * facts to build one view. The widget keeps that view in m_view, hands its video to the feed, and
 * repaints on new frames and, while the member speaks, on the pulse. Margin, opacity and painting
 * all follow from m_view, so setView has to update them together.
 */
#include "features/meeting/in_call/stage/meeting_stage_tile.h"

#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_speaking_pulse.h"
#include "features/meeting/in_call/stage/meeting_stage_painting.h"
#include "features/meeting/in_call/stage/meeting_video_feed.h"

#include "core/webrtc/video_renderer.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "l10n/active_localization.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

using C = InCallColors;
using S = InCallTextStyles;
namespace paint = stage_painting;

// Decides two things: which roles get a margin while speaking, and which are opaque while silent.
bool hasGlow(MeetingTileRole role)
{
    return role == MeetingTileRole::galleryCell || role == MeetingTileRole::speakerMain;
}

// One member can be on the main tile and in the list at once; a prefix for each role keeps the two
// video identities built from them apart.
QString identityPrefix(MeetingTileRole role)
{
    switch (role) {
    case MeetingTileRole::galleryCell:
        return u"mcell"_s;
    case MeetingTileRole::speakerMain:
        return u"smain"_s;
    case MeetingTileRole::sidebarEntry:
        return u"sside"_s;
    case MeetingTileRole::stripEntry:
        return u"sstrip"_s;
    }
    return {};
}

// Idle, selected or speaking: the frame of a sidebar or strip entry.
void paintEntryFrame(QPainter &painter, const QRectF &box, const MeetingTileView &view)
{
    // Speaking comes before selected, so a selected entry loses its selection frame while its
    // member speaks.
    if (view.tile.speaking)
        paint::frame(painter, box, 10, C::speaking(), 2);
    else if (view.placement.selected)
        paint::frame(painter, box, 10, C::selected(), 2);
    else
        paint::frame(painter, box, 10, C::white(0.12), 1);
}

} // namespace

bool meetingRendererHasVideo(const webrtc::VideoRenderer *renderer)
{
    return renderer && meetingStreamHasVideo(renderer->stream());
}

MeetingTileViewFacts meetingTileViewFacts(const QList<MeetingStageTile> &tiles, const MeetingStageMedia &media)
{
    MeetingTileViewFacts facts;
    for (auto it = media.renderers.cbegin(); it != media.renderers.cend(); ++it) {
        // A null renderer gets no entry at all, whereas one that lacks video is entered as false.
        if (it.value())
            facts.renderersWithVideo.insert(it.key(), meetingRendererHasVideo(it.value()));
    }
    facts.singleRemote = meetingSingleRemote(tiles);
    return facts;
}

// Leaves wideScreen and the self card at their defaults; the panes fill them in. A null video in
// the result means the placeholder.
MeetingTileView meetingTileView(const MeetingStageTile &tile, const MeetingTilePlacement &placement,
                                const MeetingStageMedia &media, const MeetingTileViewFacts &facts)
{
    MeetingTileView view;
    view.placement = placement;
    view.tile = tile;
    const bool entry = placement.role == MeetingTileRole::sidebarEntry || placement.role == MeetingTileRole::stripEntry;
    if (tile.isSelf) {
        // The own tile needs both the switch and a stream with video. It is the one case that is
        // mirrored, and a selected list entry of one's own keeps its video.
        if (media.localVideoOn && meetingRendererHasVideo(media.localRenderer)) {
            view.video = media.localRenderer;
            view.mirrored = true;
        }
    } else if (!(entry && placement.selected)) {
        // Not reached for a remote member's selected list entry, which shows the placeholder while
        // the main tile may show the video. Cells and the main tile come here whether selected or
        // not.
        const std::optional<qint64> uid = meetingRendererUserFor(tile, facts.renderersWithVideo, facts.singleRemote);
        // A uid missing from the map gives a null renderer, which the check below turns down.
        webrtc::VideoRenderer *renderer = uid ? media.renderers.value(*uid).data() : nullptr;
        if (meetingRendererHasVideo(renderer))
            view.video = renderer;
    }
    if (view.video)
        view.videoIdentity = MeetingVideoFeed::identityFor(identityPrefix(placement.role), tile.rtcUid, view.video);
    return view;
}

// Both pulse and onTap may be empty: painting then takes the pulse as 0, and a release goes on to
// QWidget.
MeetingStageTileWidget::MeetingStageTileWidget(MeetingSpeakingPulse *pulse, std::function<void(int)> onTap,
                                               QWidget *parent)
    : QWidget(parent)
    , m_pulse(pulse)
    , m_onTap(std::move(onTap))
    , m_feed(new MeetingVideoFeed([this] { update(); }, this))
{
    setObjectName(u"meetingStageTile"_s);
}

MeetingStageTileWidget::~MeetingStageTileWidget() = default;

// Changes when the member starts or stops speaking, so the widget's geometry changes while its box
// stays put.
int MeetingStageTileWidget::margin() const
{
    return hasGlow(m_view.placement.role) && m_view.tile.speaking ? kGlowMargin : 0;
}

void MeetingStageTileWidget::setView(const MeetingTileView &view)
{
    // Compared before m_view is replaced. The tile index and the rectangle are left out because
    // neither changes what is painted; a new index still reaches the tap handler through m_view.
    const bool sameLook = view.tile == m_view.tile && view.placement.role == m_view.placement.role
        && view.placement.selected == m_view.placement.selected && view.video == m_view.video
        && view.videoIdentity == m_view.videoIdentity && view.mirrored == m_view.mirrored
        && view.selfCard == m_view.selfCard && view.selfCardRect == m_view.selfCardRect
        && view.wideScreen == m_view.wideScreen;
    // Read while m_view is still the old one, since box() takes off the margin that the current
    // geometry was made with.
    const QRect oldBox = box();
    m_view = view;
    // A cell or main tile that does not speak covers its box: it paints the backdrop in its corners, so
    // nothing under it is painted again with each of its frames.
    setAttribute(Qt::WA_OpaquePaintEvent, hasGlow(view.placement.role) && !view.tile.speaking);
    m_feed->setSource(view.video, view.videoIdentity);
    setCursor(view.placement.role == MeetingTileRole::sidebarEntry || view.placement.role == MeetingTileRole::stripEntry
                  ? Qt::PointingHandCursor
                  : Qt::ArrowCursor);
    // Puts the same box back with the new view's margin. With a margin of m, a box 100 wide gives
    // a widget of 100 + 2m when speech starts, and of 100 again when it ends.
    setBox(oldBox);
    listenToPulse();
    if (!sameLook)
        update();
}

// Takes the visible box, not the widget's geometry. The margin comes from m_view, so a change of
// view has to go through setView, which calls this again.
void MeetingStageTileWidget::setBox(const QRect &box)
{
    const int m = margin();
    const QRect outer = box.adjusted(-m, -m, m, m);
    if (geometry() != outer)
        setGeometry(outer);
}

QRect MeetingStageTileWidget::box() const
{
    const int m = margin();
    return geometry().adjusted(m, m, -m, -m);
}

QColor MeetingStageTileWidget::backdrop() const
{
    // An opaque tile's box is its whole widget, on the stage's colour; one that glows shows the glow there.
    return testAttribute(Qt::WA_OpaquePaintEvent) ? C::stage() : QColor();
}

bool MeetingStageTileWidget::showsVideo() const
{
    // A renderer bound to a track that has no frame yet would paint black, and so would one whose member
    // turned the camera off (her track sends black frames): the placeholder stands in until a picture
    // comes, whose repaint (the feed hears of every frame while shown) brings it.
    return m_view.video && m_feed->hasPicture();
}

// Strip entries leave out the host suffix; the other roles ask for it.
QString MeetingStageTileWidget::nameLine() const
{
    return paint::nameLine(m_view.tile, m_view.placement.role != MeetingTileRole::stripEntry);
}

void MeetingStageTileWidget::listenToPulse()
{
    // Only speaking tiles follow the pulse, and only while shown.
    MeetingSpeakingPulse::repaintWhile(m_view.tile.speaking && isVisible(), m_pulse, this, m_pulseListening);
}

void MeetingStageTileWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The feed is told of visibility directly, while listenToPulse reads isVisible(), which Qt has
    // already updated when show() or hide() sends its event.
    m_feed->setShown(true);
    listenToPulse();
}

void MeetingStageTileWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_feed->setShown(false);
    listenToPulse();
}

void MeetingStageTileWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const MeetingTileRole role = m_view.placement.role;
    // A press dragged off the tile and released outside it does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap
        && (role == MeetingTileRole::sidebarEntry || role == MeetingTileRole::stripEntry)) {
        // The callback may lead to a new layout of the pane, so nothing of this tile is read after
        // it.
        m_onTap(m_view.placement.tileIndex);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Qt does not clear the background of an opaque widget, so each pixel has to be covered here, the
// corners outside the rounded box included.
void MeetingStageTileWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = margin();
    // The same box as box(), but in the widget's own coordinates, which painting uses.
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    // A video covers the whole box with the backdrop in its corners (backdrop()): only a placeholder needs
    // the backdrop painted first.
    if (testAttribute(Qt::WA_OpaquePaintEvent) && !showsVideo())
        painter.fillRect(rect(), C::stage());
    switch (m_view.placement.role) {
    case MeetingTileRole::galleryCell:
        paintCell(painter, box);
        break;
    case MeetingTileRole::speakerMain:
        paintMain(painter, box);
        break;
    case MeetingTileRole::sidebarEntry:
        paintSidebarEntry(painter, box);
        break;
    case MeetingTileRole::stripEntry:
        paintStripEntry(painter, box);
        break;
    }
}

// Painted from back to front: glow, picture or placeholder, shade, text and badges, and the frame
// last so that it stays on top of the video's edge.
void MeetingStageTileWidget::paintCell(QPainter &painter, const QRectF &box)
{
    const MeetingStageTile &tile = m_view.tile;
    const qreal t = m_pulse ? m_pulse->value() : 0;
    // As t goes from 0 to 1, opacity goes from 0.22 to 0.5, blur from 6 to 16 and spread from 0 to
    // 0.5.
    if (tile.speaking)
        paint::glow(painter, box, 10, 0.22 + 0.28 * t, 6 + 10 * t, 0.5 * t);
    // The video covers the whole box: the tile's own fill is painted only behind the placeholder.
    const bool video = showsVideo();
    if (video) {
        m_feed->paint(painter, box, MeetingVideoFit::cover, m_view.mirrored, 9, backdrop());
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(C::tile());
        painter.drawRoundedRect(box, 10, 10);
        design::paintIcon(painter, box, paint::placeholderGlyph(tile), C::white(0.24), m_view.wideScreen ? 56 : 48);
    }

    // Along the bottom, 8 in: the badges above the name row, which stands on a shade over a picture.
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    const design::TextStyle nameStyle = S::nameOnVideoCell();
    // At least as tall as the 16 unit microphone icon that shares the row.
    const qreal rowHeight = std::max<qreal>(nameStyle.lineHeight(), 16);
    // The band covers the 8 below the name row, the row itself and 16 above it: a row of 20 gives
    // 44. It has to come before the text, which would be darkened otherwise.
    if (video)
        paint::bottomScrim(painter, box, rowHeight + 8 + 16, 9);
    QRectF row(inner.left(), inner.bottom() - rowHeight, inner.width(), rowHeight);
    design::paintIcon(painter, QRectF(row.right() - 16, row.top(), 16, rowHeight),
                      tile.micOn ? design::Icon::mic : design::Icon::micOff, Qt::white, 16);
    // The 20 kept free on the right are the icon's 16 and a gap of 4.
    paint::elidedText(painter, row.adjusted(0, 0, -20, 0), nameLine(), nameStyle, Qt::AlignLeft | Qt::AlignVCenter);
    // The bottom edge for the next badge. Each badge grows upwards from it, so a raised hand
    // pushes the speaking badge to 4 above its own top.
    qreal bottom = row.top() - 4;
    if (tile.handRaised)
        bottom = paint::badgeAbove(painter, QPointF(inner.left(), bottom), paint::handText(), S::speakingPillOnVideo(),
                                   design::withAlpha(C::handBadge(), 0.92))
            - 4;
    if (tile.speaking)
        paint::badgeAbove(painter, QPointF(inner.left(), bottom), paint::speakingText(), S::speakingPillOnVideo(),
                          design::withAlpha(C::speakingBadge(), 0.92));

    // Only one frame is drawn, and speaking wins over a raised hand, though both badges can show.
    // At t = 1 the alpha is 0.42 and the width 4.4, which paint::frame rounds to 104 of 255 and
    // 4.5.
    if (tile.speaking) {
        QColor colour = C::speaking();
        colour.setAlphaF(1.0 - 0.58 * t);
        paint::frame(painter, box, 10, colour, 2 + 2.4 * t);
    } else if (tile.handRaised) {
        paint::frame(painter, box, 10, C::amber(), 2);
    } else {
        paint::frame(painter, box, 10, C::white(0.12), 1);
    }
}

void MeetingStageTileWidget::paintMain(QPainter &painter, const QRectF &box)
{
    const MeetingStageTile &tile = m_view.tile;
    const qreal t = m_pulse ? m_pulse->value() : 0;
    // As t goes from 0 to 1, opacity goes from 0.18 to 0.5 and blur from 10 to 22, with no spread.
    if (tile.speaking)
        paint::glow(painter, box, 13, 0.18 + 0.32 * t, 10 + 12 * t, 0);
    painter.setPen(Qt::NoPen);
    if (showsVideo()) {
        // Rounded, the fitted picture is the whole box, black behind the letterboxed video.
        m_feed->paint(painter, box, MeetingVideoFit::contain, m_view.mirrored, 12, backdrop());
    } else {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, QColor(0xFF163A7A));
        gradient.setColorAt(1, QColor(0xFF0F172A));
        painter.setBrush(gradient);
        painter.drawRoundedRect(box, 12, 12);
        design::paintIcon(painter, box, paint::placeholderGlyph(tile), C::white(0.24), m_view.wideScreen ? 120 : 96);
    }

    // The name card at the top left.
    QStringList lines;
    // Lines and styles are appended in pairs, because textCard looks up styles[i] for each line; a
    // line without its style would read past the end.
    QList<design::TextStyle> styles;
    if (tile.speaking) {
        lines.append(paint::speakingText());
        styles.append(S::mainSpeakingBadge());
    }
    if (tile.handRaised) {
        lines.append(paint::handText());
        styles.append(S::mainSpeakingBadge().withColor(C::amber()));
    }
    lines.append(nameLine());
    styles.append(S::mainNameLarge());
    // 12 in from the corner and at most the box's width less 24, so a long name is cut 12 short of
    // the right edge at the latest.
    paint::textCard(painter, box.topLeft() + QPointF(12, 12), box.width() - 24, lines, styles);

    // The stored rectangle is relative to the box, which itself lies inside the glow's margin
    // while the main member speaks.
    if (m_view.selfCard)
        paintSelfCard(painter, m_view.selfCardRect.translated(box.topLeft()));

    // Unlike a cell, an idle main tile has no frame. At t = 1 the alpha is 0.4 and the width 4.2,
    // which paint::frame rounds to 104 of 255 and 4.25.
    if (tile.speaking) {
        QColor colour = C::speaking();
        colour.setAlphaF(1.0 - 0.6 * t);
        paint::frame(painter, box, 13, colour, 2 + 2.2 * t);
    } else if (tile.handRaised) {
        paint::frame(painter, box, 13, C::amber(), 2);
    }
}

// Needs m_view.selfCard to be set, which paintMain checks. Name, icon and microphone come from
// that tile, as m_view.tile is the member on the main tile.
void MeetingStageTileWidget::paintSelfCard(QPainter &painter, const QRectF &card)
{
    const MeetingStageTile &self = *m_view.selfCard;
    painter.setPen(QPen(C::white(0.24), 1));
    painter.setBrush(C::placeholder());
    // Half a unit in on each side, so that the outline, 1 wide and centred on its path, stays
    // inside the card.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const design::TextStyle style = S::pipName();
    const QRectF label(card.left() + 6, card.bottom() - 6 - style.lineHeight(), card.width() - 12, style.lineHeight());
    // Centred in what the label leaves free above it, not in the whole card.
    design::paintIcon(painter, QRectF(card.left(), card.top(), card.width(), label.top() - card.top()),
                      paint::placeholderGlyph(self), C::white(0.54), 32);
    paint::elidedText(painter, label, self.label, style, Qt::AlignHCenter | Qt::AlignVCenter);
    // Only a muted microphone is marked. With the card's right edge at 200, the badge runs from
    // 174 to 194.
    if (!self.micOn) {
        const QRectF badge(card.right() - 6 - 20, card.top() + 6, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(design::withAlpha(Qt::black, 0.54));
        painter.drawEllipse(badge);
        design::paintIcon(painter, badge, design::Icon::micOff, Qt::white, 14);
    }
}

void MeetingStageTileWidget::paintSidebarEntry(QPainter &painter, const QRectF &box)
{
    const MeetingStageTile &tile = m_view.tile;
    const QRectF circle(box.left() + 10, box.center().y() - 22, 44, 44);
    if (showsVideo()) {
        // A radius of 22 on a square of 44 makes the picture round. No backdrop is passed: entries
        // are not opaque, so what lies behind them stays visible around the circle.
        m_feed->paint(painter, circle, MeetingVideoFit::cover, m_view.mirrored, 22);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(C::placeholder());
        painter.drawEllipse(circle);
        design::paintIcon(painter, circle, paint::placeholderGlyph(tile), C::white(0.54), 24);
    }
    const QRectF mic(box.right() - 10 - 18, box.center().y() - 9, 18, 18);
    design::paintIcon(painter, mic, tile.micOn ? design::Icon::mic : design::Icon::micOff, C::white(0.7), 18);

    // The name comes first here and the states below it, the reverse of the main tile's card. Each
    // line needs its style at the same index for textColumn.
    QStringList lines{nameLine()};
    QList<design::TextStyle> styles{S::memberRowName()};
    if (tile.speaking) {
        lines.append(paint::speakingText());
        styles.append(S::memberRowSpeakingSub());
    }
    if (tile.handRaised) {
        lines.append(paint::handText());
        styles.append(S::memberRowSpeakingSub().withColor(C::amber()));
    }
    const qreal left = circle.right() + 10;
    // The text gets what is left between the circle and the microphone. In a box 200 wide from 0,
    // the circle ends at 54 and the microphone starts at 172, so the text runs from 64 to 164.
    paint::textColumn(painter, QRectF(left, box.top(), mic.left() - 8 - left, box.height()), lines, styles);
    paintEntryFrame(painter, box.adjusted(1, 1, -1, -1), m_view);
}

void MeetingStageTileWidget::paintStripEntry(QPainter &painter, const QRectF &box)
{
    const MeetingStageTile &tile = m_view.tile;
    // Centred across the box by half its width of 72, and 8 below the top.
    const QRectF preview(box.center().x() - 36, box.top() + 8, 72, 52);
    if (showsVideo()) {
        m_feed->paint(painter, preview, MeetingVideoFit::cover, m_view.mirrored, 6);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(C::placeholder());
        painter.drawRoundedRect(preview, 6, 6);
        design::paintIcon(painter, preview, paint::placeholderGlyph(tile), C::white(0.54), 32);
    }
    const design::TextStyle style = S::pipName();
    const QRectF row(box.left() + 6, preview.bottom() + 6, box.width() - 12, std::max<qreal>(style.lineHeight(), 14));
    const QFontMetricsF metrics(style.font());
    // 18 is the microphone's 14 and the gap of 4. Name and icon are centred as one group: in a row
    // of 100, a name of 50 makes a group of 68 with 16 free on each side, while a name of 120 is
    // cut to 82 and the group fills the row.
    const qreal textWidth = std::min(metrics.horizontalAdvance(nameLine()), row.width() - 18);
    const qreal left = row.center().x() - (textWidth + 18) / 2;
    paint::elidedText(painter, QRectF(left, row.top(), textWidth, row.height()), nameLine(), style,
                      Qt::AlignLeft | Qt::AlignVCenter);
    design::paintIcon(painter, QRectF(left + textWidth + 4, row.top(), 14, row.height()),
                      tile.micOn ? design::Icon::mic : design::Icon::micOff, C::white(0.7), 14);
    // Painted last and 1 in from the box, so the frame lies over the entry's content.
    paintEntryFrame(painter, box.adjusted(1, 1, -1, -1), m_view);
}

} // namespace velmora::meeting
