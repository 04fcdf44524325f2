#include "features/im/chat/outbox_rules.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velmora::im::outbox_rules_test {
namespace {

TEST(ImOutboxRulesTest, RetryDelaysDoubleUpToSixteenSeconds)
{
    const std::pair<int, qint64> cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 16}, {50, 16}};
    for (const auto &[attempts, delay] : cases)
        EXPECT_EQ(imOutboxRetryDelaySeconds(attempts), delay) << attempts;
}

TEST(ImOutboxRulesTest, ClientMessageIds)
{
    EXPECT_EQ(imClientMsgId(1700000000123456, 0), QString("1700000000123456_0"));
    EXPECT_EQ(imClientMsgId(1700000000123456, 99998), QString("1700000000123456_99998"));

    testing::ManualTimeSource time(1'700'000'000'123);
    async::ScopedTimeSource scoped(time);
    const QRegularExpression shape("^1700000000123000_(0|[1-9][0-9]{0,4})$");
    for (int i = 0; i < 50; ++i) {
        const QString id = imNewClientMsgId();
        const auto match = shape.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        EXPECT_LT(match.captured(1).toInt(), 99999);
    }
}

TEST(ImOutboxRulesTest, TheSystemClockGivesIdsInRealMicroseconds)
{
    // Milliseconds times 1000 would end every time part in 000.
    bool finerThanMilliseconds = false;
    for (int i = 0; i < 20 && !finerThanMilliseconds; ++i) {
        const QString id = imNewClientMsgId();
        const qint64 micros = id.section(QLatin1Char('_'), 0, 0).toLongLong();
        EXPECT_NEAR(double(micros) / 1000.0, double(QDateTime::currentMSecsSinceEpoch()), 5000.0) << id.toStdString();
        finerThanMilliseconds = micros % 1000 != 0;
    }
    EXPECT_TRUE(finerThanMilliseconds);
}

} // namespace
} // namespace velmora::im::outbox_rules_test
