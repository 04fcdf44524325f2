// Pull-to-refresh, long press and the network image.

#include "core/async/delay.h"
#include "design_system/components/network_image.h"
#include "design_system/components/pull_to_refresh.h"
#include "design_system/components/two_line_row_delegate.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/long_press.h"
#include "design_system/widget_test_helpers.h"
#include "support/manual_time_source.h"

#include <QBuffer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QThreadPool>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora;
using namespace velmora::design;
using velmora::testing::drag;
using velmora::testing::flushEvents;
using velmora::testing::sendMouse;
using velmora::testing::waitUntil;

namespace {

QStringList rows(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("会话 %1").arg(i);
    return list;
}

class PullToRefreshTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        list = new PullToRefreshList([this]() -> QCoro::Task<> {
            ++refreshes;
            co_await async::delay(2s);
        });
        list->setItemDelegate(new TwoLineRowDelegate(list));
        list->setModel(&model);
        list->resize(414, 600);
        list->show();
    }
    void TearDown() override
    {
        delete list;
        // A refresh still waiting ends now, with its list gone, instead of outliving the test.
        time.advance(2s);
    }

    void wheelUp(int angle)
    {
        QWidget *viewport = list->viewport();
        const QPointF at(200, 100);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }

    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    QStringListModel model{rows(100)};
    PullToRefreshList *list = nullptr;
    int refreshes = 0;
};

TEST_F(PullToRefreshTest, PullPastAQuarterOfTheHeightRefreshesUntilTheActionEnds)
{
    PullToRefresh *pull = list->pullToRefresh();
    EXPECT_EQ(pull->triggerDistance(), list->viewport()->height() * 0.25);
    drag(list->viewport(), QPoint(200, 50), QPoint(0, 120));
    EXPECT_EQ(refreshes, 0) << "a short pull springs back";
    EXPECT_EQ(pull->pullDistance(), 0);

    drag(list->viewport(), QPoint(200, 50), QPoint(0, 400));
    flushEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(pull->isRefreshing());
    drag(list->viewport(), QPoint(200, 50), QPoint(0, 400));
    flushEvents();
    EXPECT_EQ(refreshes, 1) << "no second refresh while one runs";
    time.advance(2s);
    flushEvents();
    EXPECT_FALSE(pull->isRefreshing());
}

TEST_F(PullToRefreshTest, PullingOnlyStartsAtTheTop)
{
    list->verticalScrollBar()->setValue(500);
    drag(list->viewport(), QPoint(200, 50), QPoint(0, 400));
    flushEvents();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(list->pullToRefresh()->pullDistance(), 0);
}

TEST_F(PullToRefreshTest, WheelBeyondTheTopRefreshesAndAShortWheelSettles)
{
    wheelUp(120);
    EXPECT_GT(list->pullToRefresh()->pullDistance(), 0);
    time.advance(300ms);
    EXPECT_EQ(list->pullToRefresh()->pullDistance(), 0) << "the pull settles when the wheel stops";
    for (int i = 0; i < 8; ++i)
        wheelUp(120);
    flushEvents();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PullToRefreshTest, ShortListStillRefreshes)
{
    model.setStringList(rows(2));
    drag(list->viewport(), QPoint(200, 50), QPoint(0, 400));
    flushEvents();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PullToRefreshTest, AListClosedWhileRefreshingIsLeftAlone)
{
    QSignalSpy changes(list->pullToRefresh(), &PullToRefresh::refreshingChanged);
    drag(list->viewport(), QPoint(200, 50), QPoint(0, 400));
    flushEvents();
    ASSERT_TRUE(list->pullToRefresh()->isRefreshing());
    // Shown, under a pull, with its indicator spinning: the list's children still deliver events to the
    // filter while the list is torn down.
    delete list;
    list = nullptr;
    time.advance(2s); // the action ends after its list
    flushEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(changes.size(), 1) << "nothing is reported once the list is gone";
}

TEST(LongPressTest, HoldingStillForHalfASecondFiresAndEatsTheRelease)
{
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime(time);
    // Counts the releases that reach it.
    class Target : public QWidget
    {
    public:
        int releases = 0;

    protected:
        void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    } target;
    target.resize(200, 100);
    auto *detector = new LongPressDetector(&target);
    QSignalSpy fired(detector, &LongPressDetector::longPressed);

    sendMouse(&target, QEvent::MouseButtonPress, QPoint(20, 20));
    time.advance(499ms);
    EXPECT_EQ(fired.count(), 0);
    time.advance(1ms);
    ASSERT_EQ(fired.count(), 1);
    EXPECT_EQ(fired.at(0).at(0).toPoint(), QPoint(20, 20));
    sendMouse(&target, QEvent::MouseButtonRelease, QPoint(20, 20));
    EXPECT_EQ(target.releases, 0) << "the release that ends a long press is not a click";

    // Moving away or letting go early cancels it.
    sendMouse(&target, QEvent::MouseButtonPress, QPoint(20, 20));
    sendMouse(&target, QEvent::MouseMove, QPoint(40, 20));
    time.advance(1s);
    sendMouse(&target, QEvent::MouseButtonRelease, QPoint(40, 20));
    sendMouse(&target, QEvent::MouseButtonPress, QPoint(20, 20));
    time.advance(200ms);
    sendMouse(&target, QEvent::MouseButtonRelease, QPoint(20, 20));
    time.advance(1s);
    EXPECT_EQ(fired.count(), 1);
    EXPECT_EQ(target.releases, 2) << "releases that end no long press pass through";
}

// A loader that serves prepared bodies after a wait on the manual clock and records what it was asked.
class FakeLoader : public ImageLoader
{
public:
    QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes) override
    {
        requests << url.toString();
        lastMax = maxBytes;
        co_await async::delay(100ms);
        if (!bodies.contains(url.toString()))
            throw std::runtime_error("404");
        co_return bodies.value(url.toString());
    }

    QHash<QString, QByteArray> bodies;
    QStringList requests;
    qint64 lastMax = 0;
};

QByteArray png(QSize size, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class NetworkImageTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ImageCache::instance().clear();
        loader->bodies.insert(QStringLiteral("https://cdn.example.test/a.png"), png({2000, 1000}));
        loader->bodies.insert(QStringLiteral("http://cdn.example.test/b.png"), png({40, 40}));
        loader->bodies.insert(QStringLiteral("https://cdn.example.test/junk"), QByteArray("not an image"));
    }

    std::unique_ptr<NetworkImage> make(QSize size = {100, 100})
    {
        auto image = std::make_unique<NetworkImage>(loader);
        image->resize(size);
        image->show();
        return image;
    }

    // Lets the fetch finish (manual clock) and the decode come back (thread pool).
    bool settle(NetworkImage &image)
    {
        time.advance(100ms);
        return waitUntil([&] { return image.state() != NetworkImage::State::loading; });
    }

    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
};

TEST_F(NetworkImageTest, OnlyHttpAndHttpsAreFetched)
{
    const char *refused[] = {"ftp://cdn.example.test/a.png", "file:///etc/passwd", "javascript:alert(1)",
                             "data:image/png;base64,AAAA", "http://", "//cdn.example.test/a.png", "a.png"};
    for (const char *url : refused) {
        auto image = make();
        image->setUrl(QString::fromLatin1(url));
        EXPECT_EQ(image->state(), NetworkImage::State::failed) << url;
    }
    EXPECT_TRUE(loader->requests.isEmpty());
    auto image = make();
    image->setUrl(QStringLiteral("HTTP://cdn.example.test/b.png"));
    EXPECT_EQ(image->state(), NetworkImage::State::loading);
    ASSERT_TRUE(settle(*image));
    EXPECT_EQ(image->state(), NetworkImage::State::loaded);
}

TEST_F(NetworkImageTest, DecodesAtTheShownSizeAndReportsTheNaturalSize)
{
    auto cover = make({100, 100});
    QSignalSpy natural(cover.get(), &NetworkImage::naturalSizeKnown);
    cover->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    EXPECT_EQ(cover->state(), NetworkImage::State::loading) << "a spinner while the bytes arrive";
    ASSERT_TRUE(settle(*cover));
    ASSERT_EQ(cover->state(), NetworkImage::State::loaded);
    EXPECT_EQ(cover->image().size(), QSize(200, 100)) << "cover: the smaller side fills the box";
    ASSERT_EQ(natural.count(), 1);
    EXPECT_EQ(natural.at(0).at(0).toSize(), QSize(2000, 1000));
    EXPECT_EQ(loader->lastMax, NetworkImage::kDefaultMaxBytes);

    auto contain = make({100, 100});
    contain->setFit(NetworkImage::Fit::contain);
    contain->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    ASSERT_TRUE(settle(*contain));
    EXPECT_EQ(contain->image().size(), QSize(100, 50));

    auto small = make({300, 300});
    small->setUrl(QStringLiteral("http://cdn.example.test/b.png"));
    ASSERT_TRUE(settle(*small));
    EXPECT_EQ(small->image().size(), QSize(40, 40)) << "never decoded larger than the picture";
}

TEST_F(NetworkImageTest, FailuresEndInTheFailedState)
{
    struct Case
    {
        const char *url;
        qint64 cap;
    };
    const Case cases[] = {
        {"https://cdn.example.test/missing.png", NetworkImage::kDefaultMaxBytes}, // the loader throws
        {"https://cdn.example.test/junk", NetworkImage::kDefaultMaxBytes},        // not a picture
        {"https://cdn.example.test/a.png", 1000},                                  // over the size cap
    };
    for (const Case &c : cases) {
        ImageCache::instance().clear();
        auto image = make();
        image->setMaxBytes(c.cap);
        image->setFailureText(QStringLiteral("[图片加载失败]"), TextStyle{});
        image->setUrl(QString::fromLatin1(c.url));
        ASSERT_TRUE(settle(*image)) << c.url;
        EXPECT_EQ(image->state(), NetworkImage::State::failed) << c.url;
    }
}

TEST_F(NetworkImageTest, OneUrlIsFetchedOnceForManyViews)
{
    auto first = make();
    auto second = make({50, 50});
    first->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    second->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    ASSERT_TRUE(settle(*first));
    ASSERT_TRUE(waitUntil([&] { return second->state() == NetworkImage::State::loaded; }, 1000))
        << int(second->state()) << " " << int(first->state());
    auto third = make();
    third->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    ASSERT_TRUE(waitUntil([&] { return third->state() == NetworkImage::State::loaded; }));
    EXPECT_EQ(loader->requests.size(), 1);
    EXPECT_EQ(third->naturalSize(), QSize(2000, 1000)) << "a cached picture still knows its size";
}

TEST_F(NetworkImageTest, AViewClosedWhileLoadingIsLeftAlone)
{
    auto image = make();
    image->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    image.reset();
    time.advance(100ms);
    flushEvents();
    auto again = make();
    again->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    ASSERT_TRUE(waitUntil([&] { return again->state() == NetworkImage::State::loaded; }));
    EXPECT_EQ(loader->requests.size(), 1) << "the finished fetch still filled the cache";
}

TEST_F(NetworkImageTest, ANewUrlDropsTheOldOnesResult)
{
    auto image = make();
    image->setUrl(QStringLiteral("https://cdn.example.test/a.png"));
    image->setUrl(QStringLiteral("https://cdn.example.test/missing.png"));
    ASSERT_TRUE(settle(*image));
    EXPECT_EQ(image->state(), NetworkImage::State::failed);
    QThreadPool::globalInstance()->waitForDone();
    flushEvents();
    EXPECT_EQ(image->state(), NetworkImage::State::failed) << "the earlier picture does not land late";
}

// A loader that hands out the cancel token of each fetch and gives a cancelled fetch up.
class CancellableLoader : public FakeLoader
{
public:
    QCoro::Task<QByteArray> fetchCancellable(QUrl url, qint64 maxBytes, std::shared_ptr<network::CancelToken> cancel) override
    {
        tokens << cancel;
        QByteArray bytes = co_await fetch(url, maxBytes);
        if (cancel->isCancelled())
            throw std::runtime_error("cancelled");
        co_return bytes;
    }

    QList<std::shared_ptr<network::CancelToken>> tokens;
};

// A fetch goes on while any view still wants its picture, and is cancelled once none does (the URL
// cleared or changed, the view gone); the next view of the URL starts afresh.
TEST_F(NetworkImageTest, AFetchIsCancelledOnceNoViewWantsIt)
{
    const QString a = QStringLiteral("https://cdn.example.test/a.png");
    auto cancellable = std::make_shared<CancellableLoader>();
    cancellable->bodies = loader->bodies;
    const auto view = [&] {
        auto image = std::make_unique<NetworkImage>(cancellable);
        image->resize(100, 100);
        image->show();
        return image;
    };
    auto first = view();
    auto second = view();
    first->setUrl(a);
    second->setUrl(a);
    ASSERT_EQ(cancellable->tokens.size(), 1) << "one fetch for both";
    first->setUrl(QString());
    EXPECT_FALSE(cancellable->tokens[0]->isCancelled()) << "the second view still waits";
    second.reset();
    EXPECT_TRUE(cancellable->tokens[0]->isCancelled());

    auto third = view();
    third->setUrl(a);
    ASSERT_EQ(cancellable->tokens.size(), 2) << "a cancelled fetch is not joined";
    third->setUrl(QStringLiteral("http://cdn.example.test/b.png"));
    EXPECT_TRUE(cancellable->tokens[1]->isCancelled()) << "the view moved on to another picture";
    ASSERT_TRUE(settle(*third));
    EXPECT_EQ(third->state(), NetworkImage::State::loaded);
    EXPECT_FALSE(cancellable->tokens[2]->isCancelled());

    // A fetch that ended is not touched by a view leaving afterwards.
    third.reset();
    EXPECT_FALSE(cancellable->tokens[2]->isCancelled());
    auto fourth = view();
    fourth->setUrl(a);
    ASSERT_TRUE(settle(*fourth));
    EXPECT_EQ(fourth->state(), NetworkImage::State::loaded);
    EXPECT_EQ(cancellable->requests.size(), 4) << "the cancelled fetches cached nothing";
}

} // namespace
