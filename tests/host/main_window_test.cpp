#include "linux/main_window.h"
#include "standin_root_view.h"
#include "support/run_queued_turns.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

using testing::StandinRootView;

TEST(MainWindowTest, IsCreatedHiddenWithItsPlacementTitleAndMinimum)
{
    MainWindow window;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(414, 736));
    EXPECT_EQ(window.pos(), QPoint(10, 10));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(window.minimumSize(), QSize(320, 569)); // the offscreen screen has a pixel ratio of 1
}

TEST(MainWindowTest, StaysHiddenUntilTheRootViewHasItsFirstFrame)
{
    MainWindow window;
    auto *root = new StandinRootView;
    window.embedChildView(root);
    window.showOnFirstFrame();
    QSignalSpy shown(&window, &MainWindow::shownOnFirstFrame);

    // Nothing but the root view's frame shows it: no turn of the event loop does.
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_FALSE(window.isVisible());

    root->reportFirstFrame();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(414, 736));
    EXPECT_EQ(window.minimumSize(), QSize(320, 569));

    // The root view is the window's only child and fills its client area.
    EXPECT_EQ(root->parentWidget(), &window);
    EXPECT_EQ(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly), QList<QWidget *>{root});
    EXPECT_EQ(root->geometry(), window.rect());

    // A second report does not show the window again.
    root->reportFirstFrame();
    EXPECT_EQ(shown.count(), 1);
}

TEST(MainWindowTest, ARootViewWithoutTheSignalIsShownOnTheNextTurnOfTheEventLoop)
{
    MainWindow window;
    window.embedChildView(new QWidget);
    window.showOnFirstFrame();
    EXPECT_FALSE(window.isVisible());
    QSignalSpy shown(&window, &MainWindow::shownOnFirstFrame);
    ASSERT_TRUE(shown.wait(1000));
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWindowTest, ShowMainWindowReportsWhetherItWasVisible)
{
    MainWindow window;
    EXPECT_FALSE(window.showMainWindow());
    EXPECT_TRUE(window.showMainWindow());
}

class MainWindowResizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new StandinRootView;
        window.embedChildView(root);
        window.setResizeSettleDelay(0);
        window.showOnFirstFrame();
        root->reportFirstFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The user drags the window to `size`; the rule applies once the size has settled.
    QSize userResizesTo(QSize size)
    {
        window.resize(size);
        QTest::qWait(30);
        return window.size();
    }

    MainWindow window;
    StandinRootView *root = nullptr;
};

TEST_F(MainWindowResizeTest, AppliesNineBySixteenAfterTheUserResizes)
{
    EXPECT_EQ(userResizesTo({414, 800}), QSize(450, 800)); // the height alone changed: the width follows
    EXPECT_EQ(userResizesTo({400, 800}), QSize(400, 711)); // the width changed: the height follows
    EXPECT_EQ(userResizesTo({600, 600}), QSize(600, 1067));
    EXPECT_EQ(root->geometry(), window.rect());
}

TEST_F(MainWindowResizeTest, CannotBeMadeSmallerThanTheMinimum)
{
    const QSize size = userResizesTo({100, 100});
    EXPECT_GE(size.width(), 320);
    EXPECT_GE(size.height(), 569);
    EXPECT_EQ(size, QSize(320, 569));
}

} // namespace
} // namespace velmora::host
