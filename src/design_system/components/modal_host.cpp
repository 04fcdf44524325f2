/*
 * Stacks dialogs, sheets and full-screen views over a parent widget and hands each result back to
 * the coroutine that opened the modal. show builds an Entry with a Frame around the content, adds
 * a barrier unless it is full screen, lays it out and suspends on the entry's completion.
 * Dismissing taps, drags and keys end in close, as do the closing functions; it removes the entry,
 * schedules its widgets for deletion and completes the result. The last element of m_entries is
 * the topmost modal. An event filter repeats the layout when the parent resizes or the content
 * asks for it.
 */
#include "design_system/components/modal_host.h"

#include "core/async/one_shot_result.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <coroutine>
#include <functional>
#include <optional>

namespace velmora::design {
namespace {

constexpr int kDialogShadowMargin = 24;

using Completion = async::OneShotResult<std::any>;

// The scrim under a dialog or a sheet: paints the barrier colour and reports taps.
class Barrier : public QWidget
{
public:
    Barrier(QWidget *parent, std::function<void()> onTap)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(tokens::kScrim));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A tap must start and end on the barrier with the left button; a press that slides off
        // the widget does nothing. The flag is cleared before the callback runs, since that may
        // close the modal.
        if (std::exchange(m_pressed, false) && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// The surface that holds a modal's content: a card for dialogs, a top-rounded panel with a drag
// handle for sheets, a bare frame for full-screen modals.
class Frame : public QWidget
{
public:
    struct DragCallbacks
    {
        std::function<void(qreal)> moved;
        std::function<void(qreal)> released;
    };

    Frame(QWidget *parent, ModalKind kind, const ModalOptions &options, DragCallbacks drag)
        : QWidget(parent)
        , m_kind(kind)
        , m_options(options)
        , m_drag(std::move(drag))
    {
        // The frame can hold focus itself, so a modal without a focused input still receives keys;
        // those it ignores, Escape included, travel up to the host.
        setFocusPolicy(Qt::StrongFocus);
    }

    // The part of the frame left for the content, which layoutEntry relies on. A dialog frame of
    // 448 by 348 gives a content area of 400 by 300 at (24, 24); a sheet loses only the handle
    // strip at its top.
    QRect contentRect() const
    {
        switch (m_kind) {
        case ModalKind::dialog:
            return rect().adjusted(kDialogShadowMargin, kDialogShadowMargin, -kDialogShadowMargin, -kDialogShadowMargin);
        case ModalKind::sheet:
            return rect().adjusted(0, handleArea(), 0, 0);
        case ModalKind::fullScreen:
            break;
        }
        return rect();
    }

    int handleArea() const { return m_options.showDragHandle ? tokens::kSheetHandleArea : 0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_kind == ModalKind::dialog) {
            paintSurface(painter, QRectF(contentRect()), theme.dialog.radius, theme.dialog.background,
                                 theme.dialog.elevation, theme.dialog.shadowColor);
        } else if (m_kind == ModalKind::sheet) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_options.sheetBackground.isValid() ? m_options.sheetBackground : theme.colors.surface);
            painter.drawPath(topRoundedRectPath(QRectF(rect()), m_options.sheetRadius.value_or(tokens::kRadiusSheet)));
            if (m_options.showDragHandle) {
                QColor handle = theme.colors.onSurfaceVariant;
                handle.setAlphaF(0.4);
                painter.setBrush(handle);
                const QRectF bar((width() - tokens::kSheetHandleWidth) / 2.0,
                                 (handleArea() - tokens::kSheetHandleHeight) / 2.0, tokens::kSheetHandleWidth,
                                 tokens::kSheetHandleHeight);
                painter.drawRoundedRect(bar, 2, 2);
            }
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_kind == ModalKind::sheet && m_options.dragDismissible && event->button() == Qt::LeftButton) {
            // Global coordinates, because the frame moves with the drag and local ones would shift
            // along with it.
            m_dragStart = event->globalPosition().y();
            m_dragging = true;
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dragging)
            m_drag.moved(std::max<qreal>(0, event->globalPosition().y() - m_dragStart));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (std::exchange(m_dragging, false))
            m_drag.released(std::max<qreal>(0, event->globalPosition().y() - m_dragStart));
    }

private:
    ModalKind m_kind;
    ModalOptions m_options;
    DragCallbacks m_drag;
    qreal m_dragStart = 0;
    bool m_dragging = false;
};

// Prefers the height for the given width, so wrapped text gets its lines, and falls back to the
// size hint when there is none. The minimum hint is the lower bound: a height for width of 180
// with a minimum of 200 gives 200.
int preferredHeight(QWidget *content, int width)
{
    int height = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
    if (height < 0)
        height = content->sizeHint().height();
    return std::max(height, content->minimumSizeHint().height());
}

} // namespace

// One open modal. The widgets are tracked by QPointer because they can be destroyed independently
// of the entry; the completion is shared with the waiting coroutine, so it outlives the entry.
struct ModalHost::Entry
{
    ModalKind kind;
    ModalOptions options;
    QPointer<QWidget> barrier;
    QPointer<Frame> frame;
    QPointer<QWidget> content;
    std::shared_ptr<Completion> completion;
    qreal dragOffset = 0;
};

ModalHost::ModalHost(QWidget *parent)
    : QWidget(parent)
{
    hide();
    if (parent) {
        setGeometry(parent->rect());
        // Lets eventFilter keep the host as large as its parent.
        parent->installEventFilter(this);
    }
}

ModalHost::~ModalHost()
{
    // Completes the modals still open with an empty result, so that their callers are not left
    // waiting.
    for (auto &entry : m_entries)
        entry->completion->complete({});
}

QCoro::Task<std::any> ModalHost::show(ModalKind kind, QWidget *content, ModalOptions options)
{
    auto completion = std::make_shared<Completion>();
    auto entry = std::make_unique<Entry>();
    entry->kind = kind;
    entry->options = options;
    entry->completion = completion;
    // The callbacks below keep this pointer. It stays valid when the unique_ptr moves into
    // m_entries and when that list grows, because the Entry itself does not move.
    Entry *raw = entry.get();

    if (kind != ModalKind::fullScreen) {
        entry->barrier = new Barrier(this, [this, raw] {
            if (raw->options.barrierDismissible)
                close(raw, {});
        });
    }
    Frame::DragCallbacks drag{
        [this, raw](qreal offset) {
            raw->dragOffset = offset;
            layoutEntry(*raw);
        },
        [this, raw](qreal offset) {
            // The sheet closes only past half its height: for a frame 600 high, a release at 301
            // closes it and one at 300 puts it back.
            if (raw->frame && offset > raw->frame->height() / 2.0) {
                close(raw, {});
                return;
            }
            raw->dragOffset = 0;
            layoutEntry(*raw);
        },
    };
    entry->frame = new Frame(this, kind, options, std::move(drag));
    entry->content = content;
    // The frame becomes the content's parent, so deleting the frame deletes the content too.
    content->setParent(entry->frame);
    content->installEventFilter(this);

    // Only the first modal records the focus. A modal opened over another returns it to the frame
    // below, not to the page.
    if (m_entries.empty())
        m_focusBefore = QApplication::focusWidget();
    m_entries.push_back(std::move(entry));
    setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
    layoutEntry(*raw);
    // Qualified, because the host's own show hides the one of QWidget.
    QWidget::show();
    raise();
    // The barrier is raised before the frame: it has to cover the earlier modals and still lie
    // under its own content.
    if (raw->barrier) {
        raw->barrier->show();
        raw->barrier->raise();
    }
    raw->frame->show();
    raw->frame->raise();
    content->show();
    raw->frame->setFocus(Qt::OtherFocusReason);
    Q_EMIT countChanged(count());

    // A named awaiter: GCC 12 destroys a temporary awaiter of a co_await expression twice.
    auto awaiter = Completion::wait(std::move(completion));
    // The caller waits here until close or the destructor completes the result. Nothing after this
    // point uses the host, which may be gone by then.
    std::any result = co_await awaiter;
    co_return result;
}

QCoro::Task<std::any> ModalHost::showDialog(QWidget *content, ModalOptions options)
{
    return show(ModalKind::dialog, content, options);
}

QCoro::Task<std::any> ModalHost::showSheet(QWidget *content, ModalOptions options)
{
    return show(ModalKind::sheet, content, options);
}

QCoro::Task<std::any> ModalHost::showFullScreen(QWidget *content, ModalOptions options)
{
    return show(ModalKind::fullScreen, content, options);
}

// Climbs from the widget to the nearest ancestor that is a modal's frame, a direct child of its
// host, and closes that modal. With nested modals the innermost one gets the result; outside a
// modal it returns false and the result is dropped.
bool ModalHost::finish(QWidget *widget, std::any result)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        auto *host = qobject_cast<ModalHost *>(w->parentWidget());
        if (!host)
            continue;
        if (Entry *entry = host->entryOfFrame(w)) {
            host->close(entry, std::move(result));
            return true;
        }
    }
    return false;
}

// Tests the widget and each ancestor, first as a host and then for a host among its direct
// children. A page thus finds a host that is its sibling under the same window.
ModalHost *ModalHost::of(const QWidget *widget)
{
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<ModalHost *>(w))
            return host;
        if (auto *child = w->findChild<ModalHost *>(QString(), Qt::FindDirectChildrenOnly))
            return child;
    }
    return nullptr;
}

bool ModalHost::handleBack()
{
    if (m_entries.empty())
        return false;
    Entry *top = m_entries.back().get();
    if (top->options.backDismissible)
        close(top, {});
    // The back action counts as handled even if the top modal refuses to close, so the page
    // underneath does not react to it.
    return true;
}

bool ModalHost::closeTop(std::any result)
{
    if (m_entries.empty())
        return false;
    close(m_entries.back().get(), std::move(result));
    return true;
}

void ModalHost::dismissAll()
{
    // Closes from the top down and reads the last entry afresh each round, since close removes it.
    while (!m_entries.empty())
        close(m_entries.back().get(), {});
}

QWidget *ModalHost::topContent() const { return m_entries.empty() ? nullptr : m_entries.back()->content.data(); }

QWidget *ModalHost::topFrame() const { return m_entries.empty() ? nullptr : m_entries.back()->frame.data(); }

void ModalHost::close(Entry *entry, std::any result)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [entry](const auto &e) { return e.get() == entry; });
    // An entry that was already closed is no longer in the list, so a second close does nothing
    // and the first result stands.
    if (it == m_entries.end())
        return;
    // Taken out of the list before the result is completed, so that code resumed by it no longer
    // finds this modal open.
    std::unique_ptr<Entry> closing = std::move(*it);
    m_entries.erase(it);
    for (QWidget *w : {closing->barrier.data(), static_cast<QWidget *>(closing->frame.data())}) {
        if (!w)
            continue;
        // Hidden at once but deleted later, because close can be running inside a mouse handler of
        // this same barrier or frame.
        w->hide();
        w->deleteLater();
    }
    if (closing->content)
        closing->content->removeEventFilter(this);
    closing->completion->complete(std::move(result));
    // With no modal left, focus goes back to where it was before the first one; otherwise the new
    // top frame takes it, which keeps Escape working.
    if (m_entries.empty()) {
        hide();
        if (m_focusBefore)
            m_focusBefore->setFocus(Qt::OtherFocusReason);
    } else if (m_entries.back()->frame) {
        m_entries.back()->frame->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT countChanged(count());
}

ModalHost::Entry *ModalHost::entryOfFrame(const QWidget *frame) const
{
    for (const auto &entry : m_entries) {
        if (entry->frame == frame)
            return entry.get();
    }
    return nullptr;
}

// Places the barrier, the frame and the content for the current size of the host. It can be
// repeated at will, and does nothing once the frame or the content has been destroyed.
void ModalHost::layoutEntry(Entry &entry)
{
    if (!entry.frame || !entry.content)
        return;
    const QRect area = rect();
    if (entry.barrier)
        entry.barrier->setGeometry(area);
    switch (entry.kind) {
    case ModalKind::dialog: {
        const int maxWidth = std::max(0, std::min(tokens::kDialogMaxWidth, area.width() - 2 * tokens::kDialogInsetHorizontal));
        // The minimum is capped by the maximum because std::clamp needs its bounds in order. In an
        // area narrower than the two insets both become 0.
        const int minWidth = std::min(tokens::kDialogMinWidth, maxWidth);
        const int width = std::clamp(entry.content->sizeHint().width(), minWidth, maxWidth);
        const int height = std::min(preferredHeight(entry.content, width),
                                    std::max(0, area.height() - 2 * tokens::kDialogInsetVertical));
        const QRect card((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        // The frame is larger than the card to leave room for the shadow: a card 400 wide gets a
        // frame of 448, and contentRect takes the margin off again.
        entry.frame->setGeometry(card.adjusted(-kDialogShadowMargin, -kDialogShadowMargin, kDialogShadowMargin,
                                               kDialogShadowMargin));
        break;
    }
    case ModalKind::sheet: {
        const int width = std::min(area.width(), tokens::kSheetMaxWidth);
        const int handle = entry.options.showDragHandle ? tokens::kSheetHandleArea : 0;
        // The limit includes the handle strip: in an area 800 high with a fraction of 0.5, handle
        // and content share at most 400.
        const int height = std::min(handle + preferredHeight(entry.content, width),
                                    int(area.height() * entry.options.maxHeightFraction));
        // The sheet rests on the bottom edge. A drag offset moves it down without resizing it, so
        // its lower part leaves the host and is clipped.
        entry.frame->setGeometry((area.width() - width) / 2, area.height() - height + int(entry.dragOffset), width,
                                 height);
        break;
    }
    case ModalKind::fullScreen:
        entry.frame->setGeometry(area);
        break;
    }
    // Comes last, since contentRect is computed from the geometry the frame has just received.
    entry.content->setGeometry(entry.frame->contentRect());
}

void ModalHost::layoutAll()
{
    for (auto &entry : m_entries)
        layoutEntry(*entry);
}

bool ModalHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutAll();
    } else if (event->type() == QEvent::LayoutRequest) {
        for (auto &entry : m_entries) {
            if (entry->content == watched)
                layoutEntry(*entry);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ModalHost::resizeEvent(QResizeEvent *event)
{
    layoutAll();
    QWidget::resizeEvent(event);
}

void ModalHost::keyPressEvent(QKeyEvent *event)
{
    // Escape is accepted even when the top modal stays open, so it does not travel on to the
    // widgets behind the host.
    if (event->key() == Qt::Key_Escape && !m_entries.empty()) {
        handleBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora::design
