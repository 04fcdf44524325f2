#include "features/im/chat/outbox_rules.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velmora::im {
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

} // namespace
} // namespace velmora::im
