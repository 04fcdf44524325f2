#pragma once

// The IM state tests' suite: the client's container (features/auth/auth_test_context.h) against the
// local test service, with sign-in and sign-out as the account pages do them and the request log.

#include "features/auth/auth_test_context.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"
#include "features/im/data/im_repository.h"

#include "core/storage/queued_file_writer.h"
#include "support/test_service_launcher.h"
#include "support/run_queued_turns.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {

template<typename Predicate>
bool eventually(Predicate predicate, int timeoutMs = 5000)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

class ImStateSuite : public TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        context = std::make_unique<AuthTestContext>(service->baseUrl());
        // The profile is watched, as the shell watches it.
        profileSubscription = container().listen(auth::authProfileProvider, [](const auto &) {});
    }
    void TearDown() override
    {
        // Cache and outbox files are written on a worker thread: the last ones land before the test's
        // folders go.
        EXPECT_TRUE(eventually([] { return storage::QueuedFileWriter::shared().isIdle(); }));
        profileSubscription.cancel();
        context.reset();
    }

    state::ProviderContainer &container() { return context->container; }

    // Lets what the client has started run its course (runQueuedTurns), then makes a request through its
    // own HTTP client (the conversation list, read and dropped) and waits for its answer. The requests the
    // client made before it went out earlier over the same loopback, so the service has logged them by
    // then, and their answers came earlier too and have been handled: a log or a state checked next for
    // what must not have happened cannot miss a late one.
    void afterEarlierRequests()
    {
        ASSERT_TRUE(runQueuedTurns());
        testing::waitFor(container().read(im::imRepositoryProvider).listConversations());
        ASSERT_TRUE(runQueuedTurns());
    }

    // Signs in as `user` and waits for the profile.
    void signIn(const SeedUser &user)
    {
        const QString token = testing::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        testing::waitFor(container().notifier(auth::authSessionProvider).signIn(token, std::nullopt));
        ASSERT_TRUE(eventually([&] { return profileId() == user.id; }));
    }

    void signOut()
    {
        testing::waitFor(container().notifier(auth::authSessionProvider).signOut());
        ASSERT_TRUE(eventually([&] {
            const auto profile = container().read(auth::authProfileProvider);
            return !profile.isLoading() && profile.hasValue() && !profile.value()->has_value();
        }));
    }

    qint64 profileId()
    {
        const auto profile = container().read(auth::authProfileProvider);
        return !profile.isLoading() && profile.hasValue() && profile.value()->has_value() ? profile.value()->value().id
                                                                                          : 0;
    }

    // The requests the service got for `path` (all methods when `method` is empty).
    QList<RecordedRequest> requestsTo(const QString &path, QByteArrayView method = {})
    {
        QList<RecordedRequest> matching;
        for (const RecordedRequest &request : testing::waitFor(service->requests())) {
            if (request.path == path && (method.isEmpty() || request.method == method))
                matching.append(request);
        }
        return matching;
    }

    // Makes the next `times` GET requests to `path` wait for `delay`, then answer `status` with `body`
    // (as usual when no status is given).
    void holdRequests(const QString &path, std::chrono::milliseconds delay, std::optional<int> status = std::nullopt,
                      std::optional<QJsonValue> body = std::nullopt, int times = 1)
    {
        ServiceRule rule;
        rule.path = path;
        rule.method = "GET";
        rule.delay = delay;
        rule.status = status;
        rule.body = std::move(body);
        rule.times = times;
        testing::waitFor(service->addRule(std::move(rule)));
    }

    std::unique_ptr<AuthTestContext> context;
    state::Subscription profileSubscription;
};

} // namespace velmora::testing
