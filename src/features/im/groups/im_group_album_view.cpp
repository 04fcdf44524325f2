/*
 * Shows the album as an optional cover strip above a grid of square tiles, or a placeholder pane
 * when there are no items. setContent compares the new content with the old, rebuilds the strip or
 * the grid if its part changed, then positions everything by hand inside one scrolled body widget.
 * Placing, scrolling and showing all lead to loadNearCells, which tells each tile whether it is
 * close to the visible area, and the tile creates or drops its preview to match. Taps leave
 * through the callbacks handed over at construction.
 */
#include "features/im/groups/im_group_album_view.h"

#include "design_system/components/network_image.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"
#include "design_system/components/scroll_indicator.h"
#include "screen_kit/placeholder_panes.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Shared by the tile, its preview and the play overlay, so that their rounded corners coincide.
constexpr qreal kAlbumCellRadius = 8;
constexpr qreal kAlbumStripRadius = 12;

QColor albumGrey() { return QColor(0xEE, 0xEE, 0xEE); }

// A grey gradient with a video camera: a video without a poster, or whose poster failed.
void paintAlbumVideoNoThumb(QPainter &painter, const QRectF &box)
{
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0xE0, 0xE0, 0xE0));
    fill.setColorAt(1, QColor(0xBD, 0xBD, 0xBD));
    painter.fillRect(box, fill);
    // The icon follows the cell up to a cap: a cell 60 high gets 24, one 120 high would get 48 and
    // is held at 36.
    design::paintIcon(painter, box, design::Icon::videocam, QColor(0x75, 0x75, 0x75), std::min<qreal>(36, box.height() * 0.4));
}

void paintAlbumBrokenImage(QPainter &painter, const QRectF &box)
{
    design::paintIcon(painter, box, design::Icon::brokenImage, QColor(0x9E, 0x9E, 0x9E), std::min<qreal>(32, box.height() * 0.4));
}

// A play button over a gradient that darkens the cell from the bottom. Clicks go to the cell.
class AlbumPlayOverlay : public QWidget
{
public:
    explicit AlbumPlayOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"albumPlayOverlay"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QLinearGradient shade(box.topLeft(), box.bottomLeft());
        // Transparent down to 45% of the height, then darkening to 0x73 of 255 at the bottom edge;
        // in a cell 100 high the shade starts at 45.
        shade.setColorAt(0.45, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 0x73));
        // The overlay is a rectangular child over the whole tile, so without this clip the shade
        // would also darken the corners outside the rounded shape.
        painter.setClipPath(design::roundedRectPath(box, kAlbumCellRadius));
        painter.fillRect(box, shade);
        design::paintIcon(painter, box, design::Icon::playCircle, QColor(255, 255, 255, 0xE6), std::min<qreal>(40, box.height() * 0.4));
    }
};

// One picture or video of the album: a light grey rounded square showing the preview (cropped to
// fill), the video placeholder or a broken picture, with the play button on an openable video.
class AlbumMediaGridTile : public QAbstractButton
{
public:
    AlbumMediaGridTile(ImAlbumCell cell, std::function<void(const ImAlbumCell &)> open, QWidget *parent)
        : QAbstractButton(parent)
        , m_cell(std::move(cell))
    {
        setObjectName(u"albumCell:"_s + QString::number(m_cell.messageId));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the tile, while a mouse click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        // A video without a usable address gets no play button, so nothing suggests that it can be
        // played.
        if (m_cell.video && m_cell.openable())
            m_overlay = new AlbumPlayOverlay(this);
        connect(this, &QAbstractButton::clicked, this, [this, open = std::move(open)] {
            // Calling an empty std::function would throw, so a missing callback makes the tap do
            // nothing.
            if (open)
                open(m_cell);
        });
    }

    // Within reach of the visible part: fetch the preview. Out of it: give up a fetch still under way.
    void setNear(bool near)
    {
        if (!m_cell.hasPreview())
            return;
        if (near && !m_image) {
            m_image = new design::NetworkImage(this);
            m_image->setObjectName(u"albumCellImage"_s);
            m_image->setFit(design::NetworkImage::Fit::cover);
            m_image->setCornerRadius(kAlbumCellRadius);
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_image->setGeometry(rect());
            // Connected before setUrl below, so that a state change made during that call is not
            // missed. The update repaints the tile, whose paintEvent chooses between plain grey
            // and a placeholder by the image's state.
            connect(m_image, &design::NetworkImage::stateChanged, this, [this](design::NetworkImage::State state) {
                // A failed preview gives way to the cell's own placeholder.
                m_image->setVisible(state != design::NetworkImage::State::failed);
                update();
            });
            m_image->show();
            // The preview is created after the overlay and would otherwise be stacked on top of
            // it, hiding the play button.
            if (m_overlay)
                m_overlay->raise();
            m_image->setUrl(m_cell.previewUrl);
        } else if (!near && m_image && m_image->state() == design::NetworkImage::State::loading) {
            delete m_image; // its fetch is cancelled unless another view waits for it
            // Null again, so the next approach starts over with a new image.
            m_image = nullptr;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setClipPath(design::roundedRectPath(box, kAlbumCellRadius));
        painter.fillRect(box, albumGrey());
        // A preview not yet created does not count as failed: a tile that is still far away stays
        // plain grey and shows no placeholder.
        const bool previewFailed = m_image && m_image->state() == design::NetworkImage::State::failed;
        if (m_cell.hasPreview() && !previewFailed)
            return; // the picture, or the grey square until it is asked for
        if (m_cell.video)
            paintAlbumVideoNoThumb(painter, box);
        else
            paintAlbumBrokenImage(painter, box);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        // The children are in no layout, so they follow the tile's size here. Before the first
        // approach there is no image to size.
        if (m_image)
            m_image->setGeometry(rect());
        if (m_overlay)
            m_overlay->setGeometry(rect());
    }

private:
    ImAlbumCell m_cell;
    design::NetworkImage *m_image = nullptr;
    QWidget *m_overlay = nullptr;
};

// The owner's "更换" chip at the strip's bottom right corner.
class AlbumCoverChip : public QAbstractButton
{
public:
    explicit AlbumCoverChip(QWidget *parent)
        : QAbstractButton(parent)
        , m_text(u"更换"_s, design::currentTheme().text.labelMedium.withColor(Qt::white), 1)
    {
        setObjectName(u"albumCoverChange"_s);
        setCursor(Qt::PointingHandCursor);
        // Nothing else sizes the chip; the strip only moves it, so it must have its full size from
        // the start.
        resize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const QSizeF text = m_text.sizeForWidth(200);
        // Width is left margin 10, icon 16, gap 4, the text and right margin 10: a text 24.3 wide
        // gives 25 + 40 = 65. Height is the text plus 8 but at least 28, so a text 16 high gives
        // 28 and one 21 high gives 29. paintEvent repeats these offsets, so change both together.
        return QSize(int(std::ceil(text.width())) + 10 + 16 + 4 + 10, std::max(28, int(std::ceil(text.height())) + 8));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x8A));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        design::paintIcon(painter, QRectF(10, 0, 16, box.height()), design::Icon::edit, Qt::white, 16);
        const qreal textHeight = m_text.sizeForWidth(box.width()).height();
        m_text.paint(painter, QPointF(10 + 16 + 4, (box.height() - textHeight) / 2), box.width() - 30);
    }

private:
    design::StyledText m_text;
};

// The cover: the picture cropped to fill a rounded 16:9 box (a tap shows it full screen), or for the
// owner without a cover an invitation to upload one (a tap picks it).
class AlbumCoverStrip : public QAbstractButton
{
public:
    AlbumCoverStrip(std::optional<QString> coverUrl, bool owner, const ImGroupAlbumActions &actions, QWidget *parent)
        : QAbstractButton(parent)
        , m_coverUrl(std::move(coverUrl))
        , m_hint(u"轻触上传群相册封面"_s, design::currentTheme().text.bodyMedium.withColor(QColor(0x61, 0x61, 0x61)), 2,
                 Qt::AlignHCenter)
    {
        setObjectName(u"albumCoverStrip"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The image is only created here; its address is set in resizeEvent, when the size is
        // known.
        if (m_coverUrl) {
            m_image = new design::NetworkImage(this);
            m_image->setObjectName(u"albumCoverImage"_s);
            m_image->setFit(design::NetworkImage::Fit::cover);
            m_image->setCornerRadius(kAlbumStripRadius);
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (owner) {
                auto *chip = new AlbumCoverChip(this);
                // The chip is a button of its own and takes its clicks, so changing the cover does
                // not also open it. The callback is captured by value because the actions
                // reference need not outlive the constructor.
                connect(chip, &QAbstractButton::clicked, this, [pick = actions.pickCover] {
                    if (pick)
                        pick();
                });
            }
        }
        // One button serves both cases, and whether there is a cover decides: with one a tap opens
        // it, without one a tap starts picking. A missing callback is passed over.
        connect(this, &QAbstractButton::clicked, this, [this, open = actions.openCover, pick = actions.pickCover] {
            if (m_coverUrl && open)
                open(*m_coverUrl);
            else if (!m_coverUrl && pick)
                pick();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setClipPath(design::roundedRectPath(box, kAlbumStripRadius));
        if (m_coverUrl) {
            painter.fillRect(box, albumGrey()); // under the picture, and behind a broken one
            return;
        }
        QLinearGradient soft(box.topLeft(), box.bottomRight());
        soft.setColorAt(0, QColor(0xF5, 0xF5, 0xF5));
        soft.setColorAt(1, QColor(0xE0, 0xE0, 0xE0));
        painter.fillRect(box, soft);
        const qreal textHeight = m_hint.sizeForWidth(box.width() - 32).height();
        // Centres the icon (40), a gap of 8 and the text as one block. In a strip 180 high with a
        // text 20 high, top is 90 - 34 = 56 and the text starts at 104.
        const qreal top = box.center().y() - (40 + 8 + textHeight) / 2;
        design::paintIcon(painter, QRectF(0, top, box.width(), 40), design::Icon::addPhotoAlternate, QColor(0x75, 0x75, 0x75), 40);
        m_hint.paint(painter, QPointF(16, top + 48), box.width() - 32);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        if (!m_image)
            return;
        m_image->setGeometry(rect());
        // Asked for once the strip has its size, so that it is decoded at that size.
        if (m_image->state() == design::NetworkImage::State::empty && !rect().isEmpty())
            m_image->setUrl(*m_coverUrl);
        if (auto *chip = findChild<AlbumCoverChip *>()) {
            // Keeps the chip 10 from the right and bottom edges: in a strip of 320 by 180, a chip
            // of 65 by 28 goes to (245, 142). A strip whose viewer is not the owner has no chip to
            // find.
            chip->move(width() - chip->width() - 10, height() - chip->height() - 10);
            chip->raise();
        }
    }

private:
    std::optional<QString> m_coverUrl;
    design::StyledText m_hint;
    design::NetworkImage *m_image = nullptr;
};

} // namespace

ImGroupAlbumView::ImGroupAlbumView(ImGroupAlbumActions actions, QWidget *parent)
    : QScrollArea(parent)
    , m_actions(std::move(actions))
    , m_body(new QWidget)
{
    setObjectName(u"albumView"_s);
    setFrameShape(QFrame::NoFrame);
    // The body's size is set in placeChildren, so the scroll area must not stretch it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the body, which was created without a parent.
    setWidget(m_body);
    m_body->setAutoFillBackground(false); // setWidget turned it on; the page's own background shows
    viewport()->installEventFilter(this);
    new design::ScrollIndicator(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadNearCells(); });
}

void ImGroupAlbumView::setContent(const ImGroupAlbumContent &content)
{
    // Both comparisons need the old content and so come before the assignment. m_built forces the
    // first build even when the content equals the default one, since an empty album still needs
    // its placeholder. A part that did not change keeps its widgets, and with them the previews
    // already loaded.
    const bool stripChanged = !m_built || content.coverUrl != m_content.coverUrl || content.owner != m_content.owner;
    const bool gridChanged = !m_built || content.cells != m_content.cells || content.emptyMessage != m_content.emptyMessage;
    m_content = content;
    m_built = true;
    if (stripChanged)
        rebuildStrip();
    if (gridChanged)
        rebuildGrid();
    // Runs even when one part was kept: a strip that appears or goes away shifts the grid, and new
    // widgets have no geometry yet.
    placeChildren();
}

void ImGroupAlbumView::rebuildStrip()
{
    delete m_strip;
    m_strip = nullptr;
    // A member sees no strip while the group has no cover.
    if (m_content.coverUrl || m_content.owner) {
        m_strip = new AlbumCoverStrip(m_content.coverUrl, m_content.owner, m_actions, m_body);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_strip->show();
    }
}

void ImGroupAlbumView::rebuildGrid()
{
    // Deleting a tile also deletes its preview and overlay, which are its children. The list is
    // cleared at once so that no dangling pointer reaches placeChildren or loadNearCells.
    qDeleteAll(m_cells);
    m_cells.clear();
    delete m_empty;
    m_empty = nullptr;
    for (const ImAlbumCell &cell : std::as_const(m_content.cells)) {
        auto *tile = new AlbumMediaGridTile(cell, m_actions.openCell, m_body);
        tile->show();
        m_cells.append(tile);
    }
    if (m_cells.isEmpty()) {
        m_empty = new kit::PlaceholderPane(
            {.icon = design::Icon::photoLibrary, .title = u"暂无图片或视频"_s, .message = m_content.emptyMessage}, m_body);
        m_empty->setObjectName(u"albumEmpty"_s);
        m_empty->show();
    }
}

// Stacks the strip and then the grid or placeholder from top to bottom, with y as the next free
// position. It relies on the viewport's current size and so runs again whenever that changes.
void ImGroupAlbumView::placeChildren()
{
    const int width = viewport()->width();
    const int inner = std::max(0, width - 2 * kPadding);
    int y = kPadding;
    if (m_strip) {
        // 16:9 in whole pixels: an inner width of 320 gives a height of 180.
        const int height = inner * 9 / 16;
        m_strip->setGeometry(kPadding, y, inner, height);
        y += height + 2 * kSpacing;
    }
    if (!m_cells.isEmpty()) {
        // Shares out what the gaps leave: three columns with gaps of 8 in an inner width of 330
        // would give (330 - 16) / 3 = 104, the odd 2 pixels staying free on the right. The lower
        // bound of 1 keeps tiles from vanishing in a very narrow view.
        const int side = std::max(1, (inner - (kColumns - 1) * kSpacing) / kColumns);
        for (int i = 0; i < m_cells.size(); ++i) {
            const int row = i / kColumns;
            const int column = i % kColumns;
            m_cells[i]->setGeometry(kPadding + column * (side + kSpacing), y + row * (side + kSpacing), side, side);
        }
        // Rounds up so that a partly filled last row counts: 7 tiles in three columns would make
        // (7 + 2) / 3 = 3 rows.
        const int rows = int((m_cells.size() + kColumns - 1) / kColumns);
        y += rows * side + (rows - 1) * kSpacing + kPadding;
    } else if (m_empty) {
        // Fills what is left under the strip, but never less than the pane needs; in a low window
        // the body then grows taller than the viewport and scrolls.
        const int height = std::max(viewport()->height() - y, m_empty->minimumSizeHint().height());
        m_empty->setGeometry(0, y, width, height);
        y += height;
    }
    m_body->resize(width, std::max(y, viewport()->height()));
    // Comes last, because it compares the geometries that were just set.
    loadNearCells();
}

void ImGroupAlbumView::loadNearCells()
{
    // Nothing is asked for before the view is shown at its size.
    const int height = isVisible() ? viewport()->height() : 0;
    // Reaches half a viewport beyond the visible part on both sides: at scroll position 1000 and
    // height 600 it spans 700 to 1900. Tile geometries are in body coordinates, which the scroll
    // position shares. While the view is hidden the band is empty, so every tile is told it is far
    // away and drops a preview still loading.
    const QRect band(0, verticalScrollBar()->value() - height / 2, viewport()->width(), height * 2);
    for (QWidget *cell : std::as_const(m_cells))
        static_cast<AlbumMediaGridTile *>(cell)->setNear(!band.isEmpty() && cell->geometry().intersects(band));
}

void ImGroupAlbumView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Content set before the view was visible has asked for no previews, and without this call
    // they would wait for the first scroll or resize.
    loadNearCells();
}

bool ImGroupAlbumView::eventFilter(QObject *watched, QEvent *event)
{
    // Watches the viewport rather than the view itself, since its size is what the layout is
    // computed from.
    if (watched == viewport() && event->type() == QEvent::Resize)
        placeChildren();
    // The event is passed on, as QScrollArea uses this filter itself to follow the body's size and
    // update its scroll bars.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace velmora::im
