/*
 * Pins the retry delay for a given number of failed attempts: it doubles from 2 seconds and stays
 * at 16 from the fourth attempt on.
 */
#include "features/im/chat/outbox_rules.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im::outbox_rules_test {
namespace {

TEST(ImOutboxRulesTest, RetryDelaysDoubleUpToSixteenSeconds)
{
    const std::pair<int, qint64> cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 16}, {50, 16}};
    for (const auto &[attempts, delay] : cases)
        EXPECT_EQ(imOutboxRetryDelaySeconds(attempts), delay) << attempts;
}

} // namespace
} // namespace velmora::im::outbox_rules_test
