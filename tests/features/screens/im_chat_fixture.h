#pragma once

// The whole client signed in as alice against the test service on a manual clock, for the tests of
// the conversation screen's menu and of the history search: opening a location, the requests the
// service received, its rules, and the open sheet's entries.

#include "screens_harness.h"

#include "features/im/chat/chat_local_store.h"

#include "core/async/fire_and_forget.h"
#include "core/storage/queued_file_writer.h"
#include "design_system/components/modal_host.h"
#include "screen_kit/tile.h"
#include "support/manual_time_source.h"
#include "support/test_service_suite.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::testing {

inline ServiceRule failingRule(const QString &path, QByteArray method, int status, int times = 1,
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0))
{
    ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    made.status = status;
    made.body = QJsonObject{{"message", "injected"}, {"code", "injected"}};
    made.times = times;
    made.delay = delay;
    return made;
}

inline ServiceRule delayRule(const QString &path, QByteArray method, std::chrono::milliseconds delay, int times = 1)
{
    ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    made.delay = delay;
    made.times = times;
    return made;
}

class ImChatFixture : public TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        clock = std::make_unique<ManualTimeSource>(QDateTime::currentMSecsSinceEpoch());
        scopedClock = std::make_unique<async::ScopedTimeSource>(*clock);
    }
    void TearDown() override
    {
        // Cache and outbox files are written on a worker thread: let the last ones land first.
        EXPECT_TRUE(QTest::qWaitFor([] { return storage::QueuedFileWriter::shared().isIdle(); }, 5000));
        harness.reset();
        scopedClock.reset();
        clock.reset();
    }

    ScreensHarness &start(ScreensOptions options = {})
    {
        options.secureValues.insert(QStringLiteral("access_token"),
                                    ::velmora::testing::waitFor(service->login(QStringLiteral("alice"), QString::fromLatin1(kAlice.password))));
        harness = std::make_unique<ScreensHarness>(*service, std::move(options));
        EXPECT_TRUE(harness->waitForRoute(QStringLiteral("home"))) << harness->routeName().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return im::imSignedInUserId(harness->container()) == kAlice.id; }, 5000));
        return *harness;
    }

    // Pushes `location` and waits for its page of type T.
    template<typename T>
    T *open(const QString &location)
    {
        async::fireAndForget(harness->router().push(location), "test");
        const bool shown = QTest::qWaitFor([&] { return harness->pageAs<T>() && harness->location() == location; }, 5000);
        EXPECT_TRUE(shown) << "at " << harness->location().toStdString();
        return harness->pageAs<T>();
    }

    static QList<RecordedRequest> requests(const QString &path, QByteArrayView method = {})
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : ::velmora::testing::waitFor(service->requests())) {
            if (request.path == path && (method.isEmpty() || request.method == method))
                found.append(request);
        }
        return found;
    }

    static QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

    // The content of the top modal (a sheet or a dialog), or null.
    QWidget *topModal() const
    {
        design::ModalHost *host = harness->app()->modalHost();
        return host->count() > 0 ? host->topContent() : nullptr;
    }

    // The titles of the open sheet's rows, in order, once one is open.
    QStringList sheetTitles() const
    {
        QStringList titles;
        if (!QTest::qWaitFor([&] { return topModal() != nullptr; }, 3000))
            return titles;
        QTest::qWait(50);
        for (const kit::Tile *tile : topModal()->findChildren<kit::Tile *>()) {
            if (tile->objectName().startsWith(QStringLiteral("sheetEntry:")))
                titles.append(tile->title());
        }
        return titles;
    }

    kit::Tile *sheetEntry(const QString &title) const
    {
        return topModal() ? topModal()->findChild<kit::Tile *>(QStringLiteral("sheetEntry:") + title) : nullptr;
    }

    // Taps a row of the open sheet and waits for the sheet to close.
    void choose(const QString &title) const
    {
        kit::Tile *tile = sheetEntry(title);
        ASSERT_NE(tile, nullptr) << title.toStdString();
        const QPointer<QWidget> sheet = topModal();
        ScreensHarness::click(tile);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 3000));
    }

    std::unique_ptr<ManualTimeSource> clock;
    std::unique_ptr<async::ScopedTimeSource> scopedClock;
    std::unique_ptr<ScreensHarness> harness;
};

} // namespace velmora::testing
