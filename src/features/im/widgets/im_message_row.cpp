/*
 * Lays out and paints one chat message around a body widget that is created once for the row's
 * kind. Binding fills the body, rebuilds the caption list and works out the geometry again;
 * layoutFor is the one place where that geometry is calculated, and sizing, body placement,
 * painting and hit tests all rest on its result. The result is cached for a single width, so a
 * change of content has to drop the cache before the next layout. The body draws itself as a child
 * widget, while the row paints the bubble behind it and the captions below it.
 */
#include "features/im/widgets/im_message_row.h"

#include "design_system/components/selectable_text.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/long_press.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"
#include "features/im/widgets/im_attachment_bodies.h"
#include "features/im/widgets/im_audio_message_tile.h"
#include "features/im/widgets/im_chat_network_image_tile.h"
#include "features/im/widgets/im_contact_card_bubble.h"
#include "features/im/widgets/im_reply_body.h"
#include "features/im/widgets/im_text_bodies.h"
#include "features/im/widgets/im_video_placeholder.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora::im {
namespace {

ImBubbleBody *makeBody(ImBubbleBodyKind kind, QWidget *parent)
{
    switch (kind) {
    case ImBubbleBodyKind::text:
        return new ImTextBody(parent);
    case ImBubbleBodyKind::plain:
        return new ImPlainBody(parent);
    case ImBubbleBodyKind::image:
        return new ImChatNetworkImageTile(parent);
    case ImBubbleBodyKind::video:
        return new ImVideoPlaceholder(parent);
    case ImBubbleBodyKind::audio:
        return new ImAudioMessageTile(parent);
    case ImBubbleBodyKind::file:
        return new ImFileBody(parent);
    case ImBubbleBodyKind::location:
        return new ImLocationBody(parent);
    case ImBubbleBodyKind::contactCard:
        return new ImContactCardBubble(parent);
    case ImBubbleBodyKind::reply:
        return new ImReplyBody(parent);
    }
    // Reached only by a value that matches no case; a plain body keeps m_body from ever being
    // null.
    return new ImPlainBody(parent);
}

// A path with its own radius at each corner (top-left, top-right, bottom-right, bottom-left).
QPainterPath cornersPath(const QRectF &r, const std::array<qreal, 4> &radii)
{
    // Runs clockwise from the top edge. Qt measures arc angles counter-clockwise from three
    // o'clock, so each corner sweeps -90 degrees from the point where the line before it ended. An
    // arc's square is two radii wide: with radius 20 on a box from 0 to 100, the top line runs
    // from 20 to 80 and the next square spans 60 to 100.
    QPainterPath path;
    path.moveTo(r.left() + radii[0], r.top());
    path.lineTo(r.right() - radii[1], r.top());
    path.arcTo(QRectF(r.right() - 2 * radii[1], r.top(), 2 * radii[1], 2 * radii[1]), 90, -90);
    path.lineTo(r.right(), r.bottom() - radii[2]);
    path.arcTo(QRectF(r.right() - 2 * radii[2], r.bottom() - 2 * radii[2], 2 * radii[2], 2 * radii[2]), 0, -90);
    path.lineTo(r.left() + radii[3], r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radii[3], 2 * radii[3], 2 * radii[3]), 270, -90);
    path.lineTo(r.left(), r.top() + radii[0]);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radii[0], 2 * radii[0]), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

ImMessageRow::ImMessageRow(ImBubbleBodyKind body, QWidget *parent)
    : QWidget(parent)
    , m_kind(body)
    , m_body(makeBody(body, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_body, &ImBubbleBody::tapped, this, &ImMessageRow::tapped);
    connect(m_body, &ImBubbleBody::joinTapped, this, &ImMessageRow::joinTapped);
    // A press anywhere on the bubble: on the row around the body, on the body, on a text's viewport.
    watchLongPress(this);
    watchLongPress(m_body);
    // The search is recursive and runs once, so it reaches the text nested in a reply, but a body
    // has to create its selectable texts in its constructor to be found.
    for (auto *text : m_body->findChildren<design::SelectableText *>()) {
        watchLongPress(text->viewport());
        // The right button and the menu key on a text open the row's actions, not the text's menu.
        text->setContextMenuPolicy(Qt::NoContextMenu);
        // Both the viewport and the text need this policy: the event starts at the viewport and
        // climbs through the text to the row's contextMenuEvent.
        text->viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    }
    // Clicked, the row takes the focus, so the menu key opens its actions.
    setFocusPolicy(Qt::ClickFocus);
}

void ImMessageRow::watchLongPress(QWidget *widget)
{
    auto *detector = new design::LongPressDetector(widget);
    connect(detector, &design::LongPressDetector::longPressed, this, [this, widget](QPoint position) {
        // The detector reports positions in its own widget's coordinates, while the bubble is kept
        // in the row's. A press at (5, 5) on a body placed at (32, 10) becomes (37, 15); presses
        // in the margins beside the bubble are dropped.
        const QPoint inRow = widget == this ? position : widget->mapTo(this, position);
        if (m_layout.bubble.contains(inRow))
            Q_EMIT actionsRequested(mapToGlobal(inRow));
    });
}

void ImMessageRow::bind(const ImChatRow &model)
{
    m_model = model;
    const ImBodyLook look = imBodyLook(model.mine, model.usesBubble, model.italic);
    // The body must hold the new content before layoutFor runs, because the layout asks it for its
    // size.
    m_body->bind(model, look);

    const design::TextTheme &text = design::currentTheme().text;
    const bool ownBubble = look.inOwnBubble();
    const QColor grey(colors::kMuted);
    m_captions.clear();
    const design::TextStyle caption = text.bodySmall;
    // The states are tested independently, so several captions can be stacked; the order here is
    // their order on screen. White tones are used on an own bubble, grey or the error colour
    // elsewhere.
    if (model.pending)
        m_captions.append({QStringLiteral("发送中..."), caption.withColor(ownBubble ? design::withAlpha(Qt::white, 0.8) : grey)});
    if (model.localReplay)
        m_captions.append({QStringLiteral("本地回放"), caption.withColor(ownBubble ? design::withAlpha(Qt::white, 0.85) : grey)});
    if (model.failed)
        m_captions.append({QStringLiteral("发送失败，长按可重试或复制"),
                           caption.withColor(ownBubble ? design::withAlpha(Qt::white, 0.85) : design::currentTheme().colors.error)});
    if (!model.readLabel.isEmpty())
        m_captions.append({model.readLabel, text.labelSmall.withColor(ownBubble ? design::withAlpha(Qt::white, 0.75) : grey)});
    // The cache is keyed by width alone, so without this a row bound again at the same width would
    // keep the previous message's geometry.
    invalidateLayout();
    m_layout = layoutFor(width());
    // Qt sends no resize event when the row's size stays the same, yet the body's rectangle may
    // have changed. The handler never reads its argument, so null will do.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

void ImMessageRow::invalidateLayout() { m_cachedWidth = -1; }

// Example for an own bubble in a row 400 wide: 368 is available, the bubble may take 287 and its
// content 255. A body of 200 x 40 without captions gives a bubble 232 wide at x 152, the body at
// (168, 10), a bubble height of 60 and a row height of 72.
ImMessageRow::Layout ImMessageRow::layoutFor(int width) const
{
    if (width == m_cachedWidth)
        return m_cached;
    Layout layout;
    const int available = std::max(0, width - 2 * kSidePadding);
    const int maxBubble = int(std::floor(available * kMaxBubbleShare));
    const int padH = m_model.usesBubble ? kBubblePadH : 0;
    const int padV = m_model.usesBubble ? kBubblePadV : 0;
    // At least 1, so a very narrow row never asks the body or a caption to fit a zero or negative
    // width.
    const int contentMax = std::max(1, maxBubble - 2 * padH);

    const QSize body = m_body->sizeForMaxWidth(contentMax);
    int contentWidth = body.width();
    QList<QSize> captions;
    for (const Caption &caption : m_captions) {
        const design::StyledText styled(caption.text, caption.style);
        // Rounding up and adding a pixel keeps a fractional text width from forcing an extra line
        // break. Longer captions are capped and wrap, and their height is measured at that same
        // capped width.
        const int w = std::min(contentMax, int(std::ceil(styled.naturalWidth())) + 1);
        captions.append(QSize(w, int(std::ceil(styled.sizeForWidth(w).height()))));
        // A caption wider than the body widens the bubble.
        contentWidth = std::max(contentWidth, w);
    }
    contentWidth = std::min(contentWidth, contentMax);

    const int bubbleWidth = contentWidth + 2 * padH;
    const int left = m_model.mine ? width - kSidePadding - bubbleWidth : kSidePadding;
    // The column is aligned to the row's side.
    auto place = [&](QSize size, int y) {
        // In an own row narrower pieces are pushed right: a body 100 wide in a column of 150
        // starts 50 further in.
        const int x = m_model.mine ? left + padH + contentWidth - size.width() : left + padH;
        return QRect(QPoint(x, y), size);
    };
    int y = padV;
    layout.body = place(QSize(std::min(body.width(), contentWidth), body.height()), y);
    y += body.height();
    for (const QSize &size : captions) {
        // The gap comes before each caption, so nothing is added when there are none.
        y += kCaptionGap;
        layout.captions.append(place(size, y));
        y += size.height();
    }
    layout.bubble = QRect(left, 0, bubbleWidth, y + padV);
    // The space between messages belongs to the row's own height, outside the bubble.
    layout.height = layout.bubble.height() + kBelow;
    m_cachedWidth = width;
    m_cached = layout;
    return layout;
}

int ImMessageRow::heightForWidth(int width) const { return layoutFor(width).height; }

std::array<qreal, 4> ImMessageRow::cornerRadii() const
{
    if (!m_model.usesBubble)
        return {0, 0, 0, 0};
    // The small corner is at the bottom on the sender's side: right for own messages, left for
    // others.
    return m_model.mine ? std::array<qreal, 4>{kRadius, kRadius, kTailRadius, kRadius}
                       : std::array<qreal, 4>{kRadius, kRadius, kRadius, kTailRadius};
}

QColor ImMessageRow::bubbleColor() const
{
    if (!m_model.usesBubble)
        return Qt::transparent;
    return m_model.mine ? QColor(colors::kAccent) : QColor(colors::kOtherBubble);
}

QStringList ImMessageRow::captions() const
{
    QStringList texts;
    for (const Caption &caption : m_captions)
        texts << caption.text;
    return texts;
}

bool ImMessageRow::event(QEvent *event)
{
    // The row has no QLayout, so updateGeometry in the body reaches it as this event. The width is
    // usually unchanged, which is why the cache has to be dropped explicitly.
    if (event->type() == QEvent::LayoutRequest) {
        // The body asked for another size (a picture learned its proportions).
        invalidateLayout();
        m_layout = layoutFor(width());
        resizeEvent(nullptr);
        // Passes the request on, so that the row's container asks for the new height too.
        updateGeometry();
        update();
        return true;
    }
    return QWidget::event(event);
}

void ImMessageRow::resizeEvent(QResizeEvent *)
{
    m_layout = layoutFor(width());
    m_body->setGeometry(m_layout.body);
}

void ImMessageRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_model.usesBubble)
        painter.fillPath(cornersPath(QRectF(m_layout.bubble), cornerRadii()), bubbleColor());
    for (qsizetype i = 0; i < m_captions.size() && i < m_layout.captions.size(); ++i) {
        const QRect box = m_layout.captions[i];
        // Painted at the width it was measured with, so the lines break as the layout assumed.
        design::StyledText(m_captions[i].text, m_captions[i].style).paint(painter, box.topLeft(), box.width());
    }
}

void ImMessageRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key has no meaningful pointer position, so the bubble's centre stands in for it.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        Q_EMIT actionsRequested(mapToGlobal(m_layout.bubble.center()));
        return;
    }
    if (!m_layout.bubble.contains(event->pos())) {
        // Ignoring the event lets it travel on to the parent widget.
        event->ignore();
        return;
    }
    Q_EMIT actionsRequested(event->globalPos());
}

} // namespace velmora::im
