// Root canvas, top bar back rule, page shells and the wordmark.

#include "core/navigation/navigator.h"
#include "design_system/components/app_root_canvas_stack.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/app_wordmark.h"
#include "design_system/components/auth_page_scaffold.h"
#include "design_system/components/meeting_bottom_sheet_shell.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/theme/app_theme.h"
#include "design_system/widget_test_helpers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::design;
using velmora::testing::clickButton;

namespace {

// A navigator stand-in that records what the bars ask of it.
class FakeNavigator : public QWidget, public navigation::Navigator
{
public:
    bool canPop() const override { return stackDepth > 1; }
    void pop() override { calls << QStringLiteral("pop"); --stackDepth; }
    void go(const QString &location) override { calls << QStringLiteral("go ") + location; }

    int stackDepth = 1;
    QStringList calls;
};

TEST(RootCanvasTest, DotSpacingFollowsTheWidth)
{
    const std::pair<int, int> cases[] = {{320, 24}, {414, 24}, {599, 24}, {600, 28}, {1199, 28}, {1200, 32}, {2560, 32}};
    for (auto [width, spacing] : cases)
        EXPECT_EQ(dotGridSpacingForWidth(width), spacing) << width;
}

TEST(RootCanvasTest, DotsStartAtTheCornerAndStopShortOfTheEdges)
{
    const AppCanvasDotGridPainter painter(Qt::blue, 24);
    EXPECT_EQ(painter.dotCentres(QSize(414, 736)).size(), 18 * 31);
    EXPECT_EQ(painter.dotCentres(QSize(48, 48)),
              (QList<QPointF>{{0, 0}, {0, 24}, {24, 0}, {24, 24}})) << "none on the right or bottom edge itself";
    EXPECT_EQ(painter.dotCentres(QSize(49, 25)).size(), 3 * 2);

    EXPECT_FALSE(AppCanvasDotGridPainter(Qt::blue, 24).shouldRepaint(painter));
    EXPECT_TRUE(AppCanvasDotGridPainter(Qt::blue, 28).shouldRepaint(painter));
    EXPECT_TRUE(AppCanvasDotGridPainter(Qt::red, 24).shouldRepaint(painter));
}

TEST(RootCanvasTest, PaintsBackgroundAndDotsOnceUntilSizeOrSpacingChanges)
{
    auto *screen = new QWidget;
    AppRootCanvasStack canvas(screen);
    canvas.resize(414, 736);
    QImage image = canvas.grab().toImage();
    EXPECT_EQ(image.pixel(12, 12), 0xFFF7F8FAu) << "light canvas colour between dots";
    const QColor dot = image.pixelColor(24, 24);
    EXPECT_LT(dot.red(), 0xF7) << "a blue dot at (24, 24)";
    EXPECT_NEAR(dot.red(), image.pixelColor(48, 240).red(), 2) << "every dot alike";
    EXPECT_EQ(screen->geometry(), canvas.rect()) << "the routed screen fills the stack";
    EXPECT_EQ(canvas.backdropRenderCount(), 1);

    canvas.grab();
    canvas.grab();
    EXPECT_EQ(canvas.backdropRenderCount(), 1) << "repaints reuse the cached backdrop";

    canvas.resize(700, 736);
    image = canvas.grab().toImage();
    EXPECT_EQ(canvas.spacing(), 28);
    EXPECT_LT(image.pixelColor(28, 28).red(), 0xF7);
    EXPECT_EQ(image.pixel(24, 24), 0xFFF7F8FAu);
    EXPECT_EQ(canvas.backdropRenderCount(), 2);

    ScopedTheme dark(AppTheme::dark());
    image = canvas.grab().toImage();
    EXPECT_EQ(image.pixel(12, 12), 0xFF0F172Au) << "dark canvas colour";
    EXPECT_EQ(canvas.backdropRenderCount(), 3);
}

class TopBarTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        navigator.resize(414, 736);
        navigator.show();
    }

    QWidget *showInNavigator(QWidget *page)
    {
        page->setParent(&navigator);
        page->setGeometry(navigator.rect());
        page->show();
        return page;
    }

    FakeNavigator navigator;
};

TEST_F(TopBarTest, PageBarShowsBackOnlyWhenTheRouterCanPop)
{
    auto *first = new AppTopBar(QStringLiteral("设置"));
    showInNavigator(new PageScaffold(first, new QLabel));
    EXPECT_FALSE(first->hasBackButton()) << "the first route has nothing to go back to";

    navigator.stackDepth = 2;
    auto *second = new AppTopBar(QStringLiteral("代理设置"));
    showInNavigator(new PageScaffold(second, new QLabel));
    ASSERT_TRUE(second->hasBackButton());
    clickButton(second->backButton());
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("pop")});
}

TEST_F(TopBarTest, FeaturePageAlwaysShowsBackAndGoesHomeFromTheFirstRoute)
{
    auto *page = new FeatureListScaffold(QStringLiteral("合同中心"), new QLabel);
    showInNavigator(page);
    ASSERT_TRUE(page->topBar()->hasBackButton());
    clickButton(page->topBar()->backButton());
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("go /")});

    navigator.calls.clear();
    navigator.stackDepth = 2;
    clickButton(page->topBar()->backButton());
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("pop")});
}

// The close icon shows on a first route too and pops; a hidden leading button never shows; an action of the
// page's own replaces going back.
TEST_F(TopBarTest, CloseIconHiddenLeadingAndAPagesOwnLeadingAction)
{
    auto *closing = new AppTopBar(QStringLiteral("编辑合同"));
    closing->setBackButton(AppTopBar::BackButton::close);
    showInNavigator(new PageScaffold(closing, new QLabel));
    ASSERT_TRUE(closing->hasBackButton()) << "a flow's first step still closes";
    EXPECT_EQ(closing->backButton()->toolTip(), QStringLiteral("关闭"));
    navigator.stackDepth = 2;
    clickButton(closing->backButton());
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("pop")});

    auto *bare = new AppTopBar(QStringLiteral("首页"));
    bare->setBackButton(AppTopBar::BackButton::hidden);
    showInNavigator(new PageScaffold(bare, new QLabel));
    EXPECT_FALSE(bare->hasBackButton()) << "hidden although the router can pop";

    navigator.calls.clear();
    int own = 0;
    closing->setLeadingAction([&own] { ++own; });
    clickButton(closing->backButton());
    EXPECT_EQ(own, 1);
    EXPECT_TRUE(navigator.calls.isEmpty());
}

TEST_F(TopBarTest, TitleUsesTheTopBarStyleAndActionsSitAtTheEnd)
{
    auto *button = new QLabel(QStringLiteral("A"));
    button->setFixedSize(48, 48);
    auto *bar = new AppTopBar(QStringLiteral("设置"), {button});
    showInNavigator(bar);
    bar->setGeometry(0, 0, 414, 56);
    EXPECT_EQ(bar->height(), 56);
    EXPECT_EQ(button->geometry().right(), 414 - 4 - 1);
    EXPECT_EQ(currentTheme().topBar.titleStyle.color.rgba(), 0xFF246BFDu);
    EXPECT_EQ(currentTheme().topBar.titleStyle.size, 15);
}

TEST_F(TopBarTest, PageScaffoldPadsTheBodyAndLeavesAnAbsentBottomBarEmpty)
{
    auto *body = new QLabel;
    auto *scaffold = new PageScaffold(new AppTopBar(QStringLiteral("法律条款")), body);
    showInNavigator(scaffold);
    EXPECT_EQ(body->geometry(), QRect(16, 56, 414 - 32, 736 - 56));
    EXPECT_EQ(scaffold->bottomBar(), nullptr);
    EXPECT_FALSE(scaffold->autoFillBackground()) << "pages have no background of their own";

    auto *bottom = new QLabel;
    bottom->setFixedHeight(80);
    auto *withBottom = new PageScaffold(new AppTopBar(QStringLiteral("财务")), new QLabel, bottom);
    showInNavigator(withBottom);
    EXPECT_EQ(bottom->geometry(), QRect(0, 736 - 80, 414, 80));
}

TEST_F(TopBarTest, FloatingButtonSitsSixteenFromTheCorner)
{
    auto *fab = new QLabel(QStringLiteral("+"));
    fab->setFixedSize(56, 56);
    showInNavigator(new FeatureListScaffold(QStringLiteral("客户管理"), new QLabel, {}, fab));
    EXPECT_EQ(fab->geometry(), QRect(414 - 16 - 56, 736 - 16 - 56, 56, 56));
}

// Content of a fixed height.
class Tall : public QWidget
{
public:
    explicit Tall(int height) : m_height(height) {}
    QSize sizeHint() const override { return QSize(300, m_height); }

private:
    int m_height;
};

TEST(AuthPageScaffoldTest, ContentCentresScrollsWhenTallAndTheCornerStaysPinned)
{
    auto *shortBody = new Tall(200);
    auto *corner = new QLabel(QStringLiteral("EN"));
    corner->setFixedSize(40, 40);
    AuthPageScaffold login(shortBody, {.maxContentWidth = 400, .alignment = Qt::AlignCenter,
                                       .padding = QMargins(16, 0, 16, 0), .corner = corner});
    login.resize(414, 736);
    login.show();
    EXPECT_EQ(shortBody->width(), 414 - 32) << "the padding leaves less than the maximum width";
    EXPECT_EQ(shortBody->mapTo(&login, QPoint(0, 0)).y(), (736 - 200) / 2);
    EXPECT_EQ(corner->geometry(), QRect(414 - 16 - 40, 736 - 16 - 40, 40, 40));

    auto *tallBody = new Tall(2000);
    auto *corner2 = new QLabel(QStringLiteral("EN"));
    corner2->setFixedSize(40, 40);
    AuthPageScaffold tall(tallBody, {.maxContentWidth = 520, .alignment = Qt::AlignTop | Qt::AlignHCenter,
                                     .padding = QMargins(16, 16, 16, 16), .corner = corner2});
    tall.resize(414, 736);
    tall.show();
    QScrollBar *bar = tall.scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 1000) << "taller content scrolls";
    bar->setValue(bar->maximum());
    EXPECT_EQ(corner2->geometry(), QRect(414 - 16 - 40, 736 - 16 - 40, 40, 40)) << "the corner does not scroll";
    EXPECT_EQ(tallBody->width(), tall.scrollArea()->viewport()->width() - 32);
}

TEST(WordmarkTest, NeverWiderThanItsMaximumWidth)
{
    struct Case
    {
        int height;
        int maxWidth;
        QSize image;
        QSize expected;
    };
    const Case cases[] = {
        {48, 280, QSize(400, 100), QSize(192, 48)},   // fits at its height
        {40, 260, QSize(1000, 100), QSize(260, 26)},  // too wide: scaled down as a whole
        {28, 160, QSize(560, 100), QSize(157, 28)},
    };
    for (const Case &c : cases) {
        AppWordmark mark(c.height, c.maxWidth);
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        mark.setImage(image);
        EXPECT_EQ(mark.sizeHint(), c.expected);
    }
    AppWordmark fallback(40, 60);
    fallback.setImage(QImage());
    EXPECT_LE(fallback.sizeHint().width(), 60) << "the drawn name obeys the same limit";
}

TEST(WordmarkTest, LoadsTheBrandingAssetBesideTheExecutable)
{
    const QString path = AppWordmark::assetPath();
    ASSERT_FALSE(QFileInfo::exists(path));
    EXPECT_LE(AppWordmark(40, 1000).sizeHint().width(), 1000) << "no asset: the drawn name";

    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QImage asset(QSize(300, 100), QImage::Format_ARGB32);
    asset.fill(Qt::blue);
    ASSERT_TRUE(asset.save(path, "PNG"));
    const AppWordmark mark(40, 1000);
    QFile::remove(path);
    EXPECT_EQ(mark.sizeHint(), QSize(120, 40)) << "the asset's 3:1 shape";
}

TEST(MeetingSheetShellTest, TitleThenTwelveThenFullWidthChildren)
{
    auto *child = new QLabel(QStringLiteral("云端录制"));
    child->setFixedHeight(40);
    MeetingBottomSheetShell shell(QStringLiteral("更多"), currentTheme().text.titleMedium, {child},
                                  QMargins(16, 8, 16, 8));
    shell.resize(414, shell.sizeHint().height());
    shell.show();
    auto *title = shell.findChild<QWidget *>(QStringLiteral("sheetTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry().topLeft(), QPoint(16, 8));
    EXPECT_EQ(child->geometry().top(), title->geometry().bottom() + 1 + 12);
    EXPECT_EQ(child->width(), 414 - 32);
}

} // namespace
