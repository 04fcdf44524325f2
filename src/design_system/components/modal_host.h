#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>
#include <memory>
#include <vector>

namespace velmora::design {

enum class ModalKind {
    dialog,     // a card centred over a scrim
    sheet,      // a panel rising from the bottom edge over a scrim, with a drag handle
    fullScreen, // covers the whole window (viewers); no scrim
};

struct ModalOptions
{
    bool barrierDismissible = true; // a tap on the scrim closes the modal with no result
    bool backDismissible = true;    // the back action (Escape) closes it with no result
    bool dragDismissible = true;    // sheets: dragging the sheet down past half its height closes it
    bool showDragHandle = true;     // sheets
    qreal maxHeightFraction = 9.0 / 16.0; // sheets: the most of the window's height they take
    QColor sheetBackground;               // sheets: their fill; invalid: the theme's surface
    std::optional<qreal> sheetRadius;     // sheets: the top corners' radius; none: the theme's
};

// The in-window modal layer. The root view owns one; it covers its parent and stays hidden while no
// modal is open. Each show() opens a modal over everything below and completes, without a nested
// event loop, with the result that the modal was closed with: the value given to finish(), or an
// empty std::any when it was dismissed (scrim, back action, drag, or the host going away).
//
//     auto *content = new ColorPicker;          // calls ModalHost::finish(this, QColor(...)) when picked
//     std::any picked = co_await ModalHost::of(this)->showSheet(content);
//     if (!self) co_return;
//     if (auto *color = std::any_cast<QColor>(&picked)) apply(*color);
//
// The host takes ownership of `content` and deletes it when the modal closes. Completion is delivered
// through the event loop, never from inside the click that closed the modal.
class ModalHost : public QWidget
{
    Q_OBJECT
public:
    explicit ModalHost(QWidget *parent);
    ~ModalHost() override;

    QCoro::Task<std::any> show(ModalKind kind, QWidget *content, ModalOptions options = {});
    QCoro::Task<std::any> showDialog(QWidget *content, ModalOptions options = {});
    QCoro::Task<std::any> showSheet(QWidget *content, ModalOptions options = {});
    QCoro::Task<std::any> showFullScreen(QWidget *content, ModalOptions options = {});

    // Closes the modal that holds `widget` (its content or anything inside it) with `result`. False
    // when the widget is in no open modal.
    static bool finish(QWidget *widget, std::any result = {});
    // The host of the nearest ancestor of `widget` that has one (or that is one); null when none.
    static ModalHost *of(const QWidget *widget);

    // The back action: closes the top modal with no result when its options allow it. True when a
    // modal was open (the action is consumed even when the modal refused to close).
    bool handleBack();
    // Closes the top modal with `result`; false when none is open.
    bool closeTop(std::any result = {});
    // Closes every modal with no result, top first.
    void dismissAll();

    int count() const { return int(m_entries.size()); }
    QWidget *topContent() const;
    // The surface that holds the top modal's content (the dialog card, the sheet, the full-screen
    // frame); for tests and for the router's transitions.
    QWidget *topFrame() const;

Q_SIGNALS:
    void countChanged(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry;

    void close(Entry *entry, std::any result);
    void layoutEntry(Entry &entry);
    void layoutAll();
    Entry *entryOfFrame(const QWidget *frame) const;

    std::vector<std::unique_ptr<Entry>> m_entries;
    QPointer<QWidget> m_focusBefore;
};

} // namespace velmora::design
