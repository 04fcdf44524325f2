// A client killed (SIGKILL) right after a message shows as pending, then started again on the same
// profile: nothing is typed again, and every message it showed reaches the service exactly once. What
// the client shows as pending it has already stored.

#include "chat_clients_suite.h"

#include <random>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::kill_after_shown_test {
namespace {

constexpr int kTrials = 30;
// The sanitizer build runs the first trials only (VELMORA_KILL_TRIALS): each client it starts is several
// times slower there.
int trials()
{
    const int asked = qEnvironmentVariableIntValue("VELMORA_KILL_TRIALS");
    return asked > 0 ? asked : kTrials;
}
constexpr unsigned kSeed = 20261216;

class KillAfterShownTest : public vt::ChatClientsSuite
{
};

TEST_F(KillAfterShownTest, AMessageShownAsPendingIsDeliveredAfterAKillRightAfterItShowed)
{
    std::mt19937 random(kSeed);
    for (int trial = 0, count = trials(); trial < count; ++trial) {
        SCOPED_TRACE(trial);
        vt::waitFor(service->reset());
        QTemporaryDir profile;
        // A few messages sent before, then one killed right after its row showed.
        const int before = std::uniform_int_distribution<int>(0, 3)(random);
        QStringList texts;
        for (int i = 0; i <= before; ++i)
            texts.append(u"shown %1 message %2"_s.arg(trial).arg(i));
        {
            auto first = client(vt::kAlice, profile.path(), chat(vt::kAliceBobChat), true);
            for (int i = 0; i < before; ++i)
                first->send(texts[i]);
            first->sendUntilShown(texts.last());
            first->kill();
        }

        // Nothing is typed again: the restarted client delivers what was shown.
        auto again = client(vt::kAlice, profile.path(), chat(vt::kAliceBobChat), true);
        const auto stored = [] {
            QStringList shown = storedTexts(vt::kAliceBobChat, vt::kAlice.id);
            shown.removeIf([](const QString &text) { return !text.startsWith(u"shown "_s); });
            return shown;
        };
        const auto settled = [&] {
            return stored().size() >= texts.size() && again->outbox(vt::kAliceBobChat).isEmpty();
        };
        for (int tick = 0; tick < 10 && !settled(); ++tick) {
            again->advance(4s);
            vt::eventually(settled, 500ms);
        }
        const QStringList delivered = stored();
        for (const QString &text : texts)
            EXPECT_EQ(delivered.count(text), 1) << text.toStdString() << " (after " << before << " sent)";
        EXPECT_TRUE(again->outbox(vt::kAliceBobChat).isEmpty());
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace velmora::kill_after_shown_test
