// A client killed (SIGKILL) at seeded random points while it sends 20 messages, then started again on
// the same profile: every message reaches the service exactly once and nothing stays in the outbox.
// What the killed client had taken durably (stored in its outbox or accepted by the service) is
// delivered by the restarted client alone; what it never stored is typed again, as a user would.

#include "chat_clients_suite.h"

#include <QSet>

#include <random>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::kill_test {
namespace {

constexpr int kTrials = 30;
// The sanitizer build runs the first trials only (VELMORA_KILL_TRIALS): each client it starts is several
// times slower there.
int trials()
{
    const int asked = qEnvironmentVariableIntValue("VELMORA_KILL_TRIALS");
    return asked > 0 ? asked : kTrials;
}
constexpr int kMessages = 20;
constexpr unsigned kSeed = 20261215;

class KillTest : public vt::ChatClientsSuite
{
};

QString messageText(int trial, int index)
{
    return u"trial %1 message %2"_s.arg(trial).arg(index);
}

TEST_F(KillTest, EveryMessageArrivesExactlyOnceAfterAKillAndARestart)
{
    std::mt19937 random(kSeed);
    // What alice has sent in this test: the seeded conversation holds messages of hers too.
    const auto sent = [] {
        QStringList texts = storedTexts(vt::kAliceBobChat, vt::kAlice.id);
        texts.removeIf([](const QString &text) { return !text.startsWith(u"trial "_s); });
        return texts;
    };
    for (int trial = 0, count = trials(); trial < count; ++trial) {
        SCOPED_TRACE(trial);
        vt::waitFor(service->reset());
        QTemporaryDir profile;
        QStringList texts;
        for (int i = 0; i < kMessages; ++i)
            texts.append(messageText(trial, i));

        // The kill point: after some sends have been taken by the composer, plus up to 25 ms.
        const int sendsBeforeKill = std::uniform_int_distribution<int>(0, kMessages - 1)(random);
        const auto extraDelay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 25'000)(random));
        {
            auto first = client(vt::kAlice, profile.path(), chat(vt::kAliceBobChat), true);
            for (const QString &text : texts)
                first->post(u"send "_s + text);
            ASSERT_TRUE(vt::eventually([&] { return first->completedCount() >= sendsBeforeKill; }, 20s));
            std::this_thread::sleep_for(extraDelay);
            first->kill();
        }

        auto again = client(vt::kAlice, profile.path(), chat(vt::kAliceBobChat), true);
        // What the killed client left in its outbox, then what the service has: read in this order, a
        // message the restarted client delivers meanwhile is found in the second.
        QSet<QString> taken;
        for (const vt::OutboxLine &entry : again->outbox(vt::kAliceBobChat))
            taken.insert(entry.text);
        for (const QString &text : sent())
            taken.insert(text);
        for (const QString &text : texts) {
            if (!taken.contains(text)) {
                again->send(text);
            }
        }

        // Automatic retries run every 4 s of the client's clock.
        const auto settled = [&] {
            const QStringList stored = sent();
            if (stored.size() < kMessages || !again->outbox(vt::kAliceBobChat).isEmpty())
                return false;
            const QList<vt::ChatRowLine> rows = again->rows();
            return std::none_of(rows.begin(), rows.end(), [](const vt::ChatRowLine &r) { return r.pending || r.failed; });
        };
        for (int tick = 0; tick < 10 && !settled(); ++tick) {
            again->advance(4s);
            vt::eventually(settled, 500ms);
        }

        const QStringList stored = sent();
        for (const QString &text : texts)
            EXPECT_EQ(stored.count(text), 1) << text.toStdString() << " (kill after " << sendsBeforeKill << " sends)";
        EXPECT_EQ(stored.size(), kMessages);
        const QList<vt::OutboxLine> stuck = again->outbox(vt::kAliceBobChat);
        for (const vt::OutboxLine &entry : stuck)
            ADD_FAILURE() << "stuck in the outbox: " << entry.text.toStdString() << " " << entry.status.toStdString();
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace velmora::kill_test
