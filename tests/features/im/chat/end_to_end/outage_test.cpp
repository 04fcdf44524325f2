// The service going away for a while under an open chat: what is sent meanwhile shows failed, is
// retried automatically 2, 4, 8, 16 and 16 s after each failed attempt (at the next pass of the
// chat's 4-second timer), and arrives exactly once when the service is back.

#include "chat_clients_suite.h"

#include <QHash>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class OutageTest : public vt::ChatClientsSuite
{
protected:
    QTemporaryDir profile;
};

qint64 retryDelaySeconds(int failedAttempts)
{
    return std::min<qint64>(30, qint64(1) << std::min(failedAttempts, 4));
}

TEST_F(OutageTest, MessagesSentWhileTheServiceIsAwayAreRetriedOnScheduleAndArriveOnce)
{
    const QStringList texts{u"sent into the void 1"_s, u"sent into the void 2"_s, u"sent into the void 3"_s};
    const QStringList seeded = storedTexts(vt::kAliceBobChat, vt::kAlice.id);
    // What alice has sent in this test, oldest first.
    const auto sent = [&] { return storedTexts(vt::kAliceBobChat, vt::kAlice.id).mid(seeded.size()); };
    auto alice = client(vt::kAlice, profile.path(), chat(vt::kAliceBobChat), true);
    alice->send(u"before the outage"_s);
    ASSERT_TRUE(vt::eventually([&] { return sent().size() == 1; }));

    vt::waitFor(service->setOutage(true));
    for (const QString &text : texts)
        alice->send(text);
    // Each shows failed at once, and its stored entry waits 2 s for its first retry.
    ASSERT_TRUE(vt::eventually([&] {
        const QList<vt::OutboxLine> entries = alice->outbox(vt::kAliceBobChat);
        return entries.size() == texts.size()
               && std::all_of(entries.begin(), entries.end(), [](const vt::OutboxLine &e) { return e.status == u"failed"_s; });
    }));
    for (const vt::OutboxLine &entry : alice->outbox(vt::kAliceBobChat)) {
        EXPECT_EQ(entry.retries, 1) << entry.text.toStdString();
        EXPECT_EQ(entry.secondsToRetry, 2) << entry.text.toStdString();
    }
    for (const vt::ChatRowLine &row : alice->rows()) {
        if (texts.contains(row.text)) {
            EXPECT_TRUE(row.failed && row.mine) << row.text.toStdString();
        }
    }

    // Second by second on the client's clock: every new failure of an entry comes no earlier than
    // its retry time and within one timer period after it, and sets the next delay by the table.
    struct Progress
    {
        int retries = 1;
        qint64 failedAt = 0;
    };
    QHash<QString, Progress> progress;
    for (const QString &text : texts)
        progress.insert(text, Progress{});
    for (qint64 second = 1; second <= 50; ++second) {
        alice->advance(1s);
        // A retry under way shows pending until it fails again.
        QList<vt::OutboxLine> entries;
        ASSERT_TRUE(vt::eventually([&] {
            entries = alice->outbox(vt::kAliceBobChat);
            return std::all_of(entries.begin(), entries.end(), [](const vt::OutboxLine &e) { return e.status == u"failed"_s; });
        }));
        for (const vt::OutboxLine &entry : entries) {
            Progress &p = progress[entry.text];
            if (entry.retries == p.retries)
                continue;
            ASSERT_EQ(entry.retries, p.retries + 1) << entry.text.toStdString() << " at " << second << " s";
            const qint64 waited = retryDelaySeconds(p.retries);
            EXPECT_GE(second - p.failedAt, waited) << entry.text.toStdString() << " retried early";
            EXPECT_LT(second - p.failedAt, waited + 4) << entry.text.toStdString() << " retried late";
            EXPECT_EQ(entry.secondsToRetry, retryDelaySeconds(entry.retries)) << entry.text.toStdString();
            p.retries = entry.retries;
            p.failedAt = second;
        }
    }
    for (const QString &text : texts)
        EXPECT_GE(progress[text].retries, 5) << text.toStdString(); // 2 + 4 + 8 + 16 s and more have passed

    // Back: the next pass delivers each message once and empties the outbox.
    vt::waitFor(service->setOutage(false));
    const auto delivered = [&] {
        const QStringList stored = sent();
        return std::all_of(texts.begin(), texts.end(), [&](const QString &t) { return stored.count(t) == 1; })
               && alice->outbox(vt::kAliceBobChat).isEmpty();
    };
    for (int tick = 0; tick < 10 && !delivered(); ++tick) {
        alice->advance(4s);
        vt::eventually(delivered, 500ms);
    }
    EXPECT_TRUE(delivered());
    EXPECT_EQ(sent(), QStringList{u"before the outage"_s} + texts);
    ASSERT_TRUE(vt::eventually([&] {
        const QList<vt::ChatRowLine> rows = alice->rows();
        return std::all_of(texts.begin(), texts.end(), [&](const QString &t) {
            return std::any_of(rows.begin(), rows.end(), [&](const vt::ChatRowLine &r) {
                return r.text == t && r.mine && !r.pending && !r.failed;
            });
        });
    }));
}

} // namespace
} // namespace velmora
