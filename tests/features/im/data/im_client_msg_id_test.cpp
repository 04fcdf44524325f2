#include "features/im/data/im_client_msg_id.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace velmora::im::client_msg_id_test {
namespace {

struct IdParts
{
    qint64 micros = 0;
    int random = -1;
};

IdParts parts(const QString &id)
{
    static const QRegularExpression shape("^([1-9][0-9]*)_(0|[1-9][0-9]{0,4})$");
    const auto match = shape.match(id);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLongLong(), match.captured(2).toInt()};
}

TEST(ImClientMsgIdTest, Format)
{
    EXPECT_EQ(imClientMsgId(1700000000123456, 0), QString("1700000000123456_0"));
    EXPECT_EQ(imClientMsgId(1700000000123456, 99998), QString("1700000000123456_99998"));
}

TEST(ImClientMsgIdTest, TheSystemClockGivesIdsInRealMicroseconds)
{
    // Milliseconds times 1000 would end every time part in 000.
    bool finerThanMilliseconds = false;
    for (int i = 0; i < 20 && !finerThanMilliseconds; ++i) {
        const QString id = imNewClientMsgId();
        const qint64 micros = parts(id).micros;
        EXPECT_NEAR(double(micros) / 1000.0, double(QDateTime::currentMSecsSinceEpoch()), 5000.0) << id.toStdString();
        finerThanMilliseconds = micros % 1000 != 0;
    }
    EXPECT_TRUE(finerThanMilliseconds);
}

TEST(ImClientMsgIdTest, IdsUnderAStoppedClockNeverRepeat)
{
    // An hour ahead of the real clock, above every id this process has made so far. It leaves the
    // process's last id there, so it comes after the test of the system clock.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    testing::ManualTimeSource time(startMs);
    async::ScopedTimeSource scoped(time);

    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = imNewClientMsgId();
        const IdParts part = parts(id);
        ASSERT_EQ(part.micros, startMs * 1000 + i) << id.toStdString();
        EXPECT_LT(part.random, 99999);
        EXPECT_FALSE(seen.contains(id)) << id.toStdString();
        seen.insert(id);
    }

    // The clock moving on is followed again; a clock set back is not.
    time.advance(1s);
    EXPECT_EQ(parts(imNewClientMsgId()).micros, (startMs + 1000) * 1000);
    testing::ManualTimeSource earlier(startMs - 60'000);
    async::ScopedTimeSource setBack(earlier);
    EXPECT_EQ(parts(imNewClientMsgId()).micros, (startMs + 1000) * 1000 + 1);
}

} // namespace
} // namespace velmora::im::client_msg_id_test
