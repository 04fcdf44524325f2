// The in-window modal layer: results, dismiss paths, placement and lifetime.

#include "design_system/components/modal_host.h"
#include "design_system/widget_test_helpers.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora::design;
using namespace velmora::testing;

namespace {

// A content widget of a fixed preferred size.
class Box : public QWidget
{
public:
    explicit Box(QSize size)
        : m_size(size)
    {
    }
    // The hint is a wish, not a limit: the placement test passes sizes larger than the window to
    // see where the host caps them.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

class ModalHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Several expected numbers below depend on this size, such as 736 * 9 / 16 = 414 for a
        // tall sheet and 414 - 80 = 334 for a wide dialog.
        root.resize(414, 736);
        host = new ModalHost(&root);
        root.show();
    }

    // Pending modals complete when their host goes; let that happen while `result` still exists.
    void TearDown() override
    {
        // Members are destroyed in reverse order, `result` before `root`, so a host left to its
        // window would complete its modals into a variable that is gone. The pointer is null in
        // the test that destroys the host itself, and deleting null does nothing.
        delete host;
        flushEvents();
    }

    // Opens a modal and keeps its result.
    void open(ModalKind kind, QWidget *content, ModalOptions options = {})
    {
        // The content comes in without a parent and is deleted with its modal, so callers must not
        // delete it. A second call in the same test shares `result`; a test that has to tell two
        // modals apart needs its own variable for one of them.
        collectInto(host->show(kind, content, options), result);
    }

    // Half of the 414 px width and close to the top edge. A centred dialog 200 px high starts at
    // (736 - 200) / 2 = 268, far below y = 10, so a tap here lands on the barrier.
    QPoint outsideTop() const { return QPoint(207, 10); }

    QWidget root;
    ModalHost *host = nullptr;
    // Two levels of emptiness: an empty optional means the modal has not completed yet, while an
    // optional holding an empty `any` means it was dismissed without a value.
    std::optional<std::any> result;
};

TEST_F(ModalHostTest, FinishCompletesWithTheValueThroughTheEventLoop)
{
    auto *content = new Box({300, 120});
    auto *inner = new QPushButton(QStringLiteral("OK"), content);
    open(ModalKind::dialog, content);
    EXPECT_EQ(host->count(), 1);
    EXPECT_TRUE(host->isVisible());

    // The call gets a button inside the content, so the enclosing modal has to be found from a
    // descendant. The count drops at once, though the result waits for flushEvents().
    EXPECT_TRUE(ModalHost::finish(inner, QString("picked")));
    EXPECT_EQ(host->count(), 0);
    EXPECT_FALSE(result) << "the waiter resumes from the event loop, not inside the click";
    flushEvents();
    ASSERT_TRUE(result);
    EXPECT_EQ(std::any_cast<QString>(*result), QStringLiteral("picked"));
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(ModalHost::finish(&root, 1)) << "a widget outside any modal closes nothing";
}

TEST_F(ModalHostTest, BarrierAndBackDismissOnlyWhenAllowed)
{
    struct Case
    {
        const char *name;
        ModalKind kind;
        ModalOptions options;
        bool tapCloses;
        bool backCloses;
    };
    const Case cases[] = {
        {"dialog default", ModalKind::dialog, {}, true, true},
        {"dialog locked", ModalKind::dialog, {.barrierDismissible = false, .backDismissible = false}, false, false},
        {"dialog back only", ModalKind::dialog, {.barrierDismissible = false}, false, true},
        {"sheet default", ModalKind::sheet, {}, true, true},
        {"sheet locked", ModalKind::sheet, {.barrierDismissible = false, .backDismissible = false}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        result.reset();
        open(c.kind, new Box({300, 200}), c.options);
        tap(host, outsideTop());
        flushEvents();
        EXPECT_EQ(host->count(), c.tapCloses ? 0 : 1);
        // Rows whose modal survived the tap go on to the back action: "dialog back only" drops to
        // 0, while the locked rows stay at 1 although handleBack() still returns true.
        if (host->count() == 1) {
            EXPECT_TRUE(host->handleBack()) << "an open modal consumes the back action";
            flushEvents();
            EXPECT_EQ(host->count(), c.backCloses ? 0 : 1);
        }
        // Closes the locked modals too, so that the next row starts from an empty host and
        // `result` is filled in all cases.
        host->dismissAll();
        flushEvents();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->has_value()) << "a dismissal gives no result";
    }
    EXPECT_FALSE(host->handleBack()) << "nothing open: the back action goes on to the router";
}

TEST_F(ModalHostTest, EscapeIsTheBackAction)
{
    open(ModalKind::dialog, new Box({300, 120}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(host->topFrame(), &escape);
    flushEvents();
    EXPECT_EQ(host->count(), 0);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
}

TEST_F(ModalHostTest, SheetClosesWhenDraggedDownPastHalfItsHeight)
{
    open(ModalKind::sheet, new Box({414, 300}));
    QWidget *sheet = host->topFrame();
    const QRect resting = sheet->geometry();
    EXPECT_EQ(resting.bottom(), host->height() - 1) << "a sheet rests on the bottom edge";
    const QPoint handle(resting.center().x(), resting.top() + 10);

    // The two drags bracket the limit: for a sheet 300 px high they cover 100 and 200 px, either
    // side of 150.
    drag(host, handle, QPoint(0, resting.height() / 3));
    flushEvents();
    EXPECT_EQ(host->count(), 1) << "a short drag lets the sheet spring back";
    EXPECT_EQ(sheet->geometry(), resting);

    drag(host, handle, QPoint(0, resting.height() * 2 / 3));
    flushEvents();
    EXPECT_EQ(host->count(), 0);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
}

TEST_F(ModalHostTest, SheetThatMayNotBeDraggedStaysPut)
{
    open(ModalKind::sheet, new Box({414, 300}), {.dragDismissible = false});
    const QRect resting = host->topFrame()->geometry();
    drag(host, QPoint(resting.center().x(), resting.top() + 10), QPoint(0, resting.height()));
    flushEvents();
    EXPECT_EQ(host->count(), 1);
    EXPECT_EQ(host->topFrame()->geometry(), resting);
}

TEST_F(ModalHostTest, PlacementFollowsTheKindAndTheWindow)
{
    open(ModalKind::sheet, new Box({414, 2000}));
    EXPECT_EQ(host->topFrame()->height(), int(736 * 9.0 / 16.0)) << "a tall sheet stops at 9/16 of the window";
    host->dismissAll();

    ModalOptions tall;
    tall.maxHeightFraction = 0.88;
    open(ModalKind::sheet, new Box({414, 2000}), tall);
    // 736 * 0.88 = 647.68, which int() cuts to 647.
    EXPECT_EQ(host->topFrame()->height(), int(736 * 0.88));
    host->dismissAll();

    open(ModalKind::dialog, new Box({1000, 3000}));
    // The content's geometry is relative to its frame, so the frame's position is added to compare
    // it with the host's rectangle.
    const QRect card = host->topContent()->geometry().translated(host->topFrame()->pos());
    EXPECT_EQ(card.width(), 414 - 80) << "dialogs keep 40 px from the sides";
    EXPECT_EQ(card.height(), 736 - 48) << "and 24 px from the top and bottom";
    EXPECT_EQ(card.center(), host->rect().center());
    host->dismissAll();

    open(ModalKind::fullScreen, new Box({10, 10}));
    EXPECT_EQ(host->topContent()->geometry().translated(host->topFrame()->pos()), host->rect());
    // No flushEvents() follows, so both the layer and the modal already open must take the new
    // size within this call.
    root.resize(800, 600);
    EXPECT_EQ(host->geometry(), root.rect()) << "the layer follows its window";
    EXPECT_EQ(host->topFrame()->geometry(), host->rect());
}

TEST_F(ModalHostTest, BackClosesTheTopModalOnly)
{
    // A local dies before TearDown() deletes the host, so this modal has to complete within the
    // test body; closeTop(7) sees to that.
    std::optional<std::any> lower;
    collectInto(host->showSheet(new Box({414, 300})), lower);
    open(ModalKind::dialog, new Box({300, 120}));
    EXPECT_EQ(host->count(), 2);
    host->handleBack();
    flushEvents();
    EXPECT_EQ(host->count(), 1);
    EXPECT_TRUE(result);
    EXPECT_FALSE(lower);
    host->closeTop(7);
    flushEvents();
    ASSERT_TRUE(lower);
    EXPECT_EQ(std::any_cast<int>(*lower), 7);
}

TEST_F(ModalHostTest, DestroyingTheHostCompletesPendingModalsWithNoResult)
{
    QPointer<QWidget> content = new Box({300, 120});
    open(ModalKind::dialog, content);
    delete host;
    // TearDown() deletes `host` again, so the pointer must not keep the old address.
    host = nullptr;
    flushEvents();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(content) << "the content went with its modal";
}

TEST_F(ModalHostTest, ContentIsDeletedWhenItsModalCloses)
{
    QPointer<QWidget> content = new Box({300, 120});
    open(ModalKind::dialog, content);
    host->closeTop();
    // Delivers just the pending deferred deletions, so the check does not depend on the rest of
    // the event queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(content);
}

TEST_F(ModalHostTest, OfFindsTheHostFromPagesAndFromInsideModals)
{
    // The page is a sibling of the host, not a descendant, so walking up its parents does not pass
    // through the host itself.
    auto *page = new QWidget(&root);
    auto *deep = new QLabel(page);
    EXPECT_EQ(ModalHost::of(deep), host);
    auto *content = new Box({300, 120});
    auto *inside = new QLabel(content);
    open(ModalKind::sheet, content);
    EXPECT_EQ(ModalHost::of(inside), host);
    QWidget orphan;
    EXPECT_EQ(ModalHost::of(&orphan), nullptr);
}

} // namespace
