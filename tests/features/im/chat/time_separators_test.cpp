/*
 * Checks when a chat list shows a time line, what that line says, and how tall rows are guessed to
 * be. The separator decision takes the previous and the current time, the label takes a time and a
 * clock, and the list function combines both over whole rows. The clock and zone are passed in, so
 * results do not depend on the machine's own time. Height estimates add up to the offset of a row,
 * separators included.
 */
#include "features/im/chat/row_heights.h"
#include "features/im/chat/time_separators.h"
#include "support/qt_print.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace velmora::im::time_separators_test {
namespace {

// China has no daylight-saving time, so every test date has 24 hours.
const QTimeZone kZone("Asia/Shanghai");

qint64 at(int year, int month, int day, int hour, int minute, int second = 0, const QTimeZone &zone = kZone)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone).toSecsSinceEpoch();
}

ImChatEntry messageAt(std::optional<qint64> createdAt, qint64 id = 1)
{
    ImChatEntry line;
    line.id = id;
    line.createdAt = createdAt;
    line.contentType = QStringLiteral("text");
    return line;
}

TEST(ImChatTimeSeparatorTest, NeedsSeparator)
{
    // Without zone data the times built below would mean nothing, so the test stops here.
    ASSERT_TRUE(kZone.isValid());
    const qint64 noon = at(2026, 12, 14, 12, 0);
    struct Case
    {
        const char *what;
        std::optional<qint64> last;
        qint64 t;
        bool needed;
    };
    // A previous time of zero or less counts as no previous time. The gap is signed: a row 3600 s
    // older on the same date gets no separator, although 300 s forward is enough for one. A change
    // of date asks for one in either direction, even when the rows are 120 s apart, as with 23:59
    // and 00:01.
    const Case cases[] = {
        {"first row", std::nullopt, noon, true},
        {"previous time 0", 0, noon, true},
        {"previous time negative", -10, noon, true},
        {"299 s apart", noon, noon + 299, false},
        {"300 s apart", noon, noon + 300, true},
        {"same second", noon, noon, false},
        {"older on the same date", noon, noon - 3600, false},
        {"23:59 then 00:01", at(2026, 12, 14, 23, 59), at(2026, 12, 15, 0, 1), true},
        {"00:01 then 23:59 of the day before", at(2026, 12, 15, 0, 1), at(2026, 12, 14, 23, 59), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imChatNeedsTimeSeparator(c.last, c.t, kZone), c.needed) << c.what;
}

TEST(ImChatTimeSeparatorTest, Labels)
{
    const ImChatClock clock{at(2026, 12, 14, 15, 0), kZone};
    struct Case
    {
        qint64 t;
        const char *label;
    };
    // The label depends on the calendar date against the clock's 14 December, not on elapsed
    // hours. A later time today still shows the time alone, tomorrow gets month and day, and the
    // year appears once it differs from the clock's.
    const Case cases[] = {
        {at(2026, 12, 14, 9, 7), "09:07"},
        {at(2026, 12, 14, 0, 0), "00:00"},
        {at(2026, 12, 14, 23, 10), "23:10"},
        {at(2026, 12, 13, 21, 5), "昨天 21:05"},
        {at(2026, 12, 13, 0, 0), "昨天 00:00"},
        {at(2026, 12, 12, 23, 59), "12月12日 23:59"},
        {at(2026, 3, 5, 9, 7), "3月5日 09:07"},
        {at(2026, 12, 15, 8, 0), "12月15日 08:00"},
        {at(2025, 12, 31, 23, 59), "2025年12月31日 23:59"},
        {at(2019, 1, 2, 3, 4), "2019年1月2日 03:04"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imChatTimeSeparatorLabel(c.t, clock), QString(c.label)) << c.label;
}

TEST(ImChatTimeSeparatorTest, YesterdayAcrossADaylightSavingChange)
{
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid())
        GTEST_SKIP() << "no time zone data";
    // 29 March 2026 has 23 hours in Berlin; the day before is still yesterday.
    const ImChatClock clock{at(2026, 3, 29, 12, 0, 0, berlin), berlin};
    // Noon on the 28th is just 23 hours before the clock, so counting whole 24-hour days would
    // give zero days and lose the "yesterday".
    EXPECT_EQ(imChatTimeSeparatorLabel(at(2026, 3, 28, 12, 0, 0, berlin), clock), QString("昨天 12:00"));
    EXPECT_EQ(imChatTimeSeparatorLabel(at(2026, 3, 29, 1, 30, 0, berlin), clock), QString("01:30"));
}

TEST(ImChatTimeSeparatorTest, InsertsSeparatorsBeforeRowsThatNeedThem)
{
    const ImChatClock clock{at(2026, 12, 14, 15, 0), kZone};
    const qint64 t0 = at(2026, 12, 14, 10, 0);
    // The gap counts from the previous row with a usable time, not from the last separator. Row 5
    // is 299 s after row 2 and gets none, though it is 399 s after the separator; row 4 with time
    // 0 is passed over like row 3. Row 6 is 301 s after row 5 and gets 10:11.
    const QList<ImChatEntry> rows = {
        messageAt(t0, 1),
        messageAt(t0 + 100, 2),
        messageAt(std::nullopt, 3), // no time: no separator, the gap still counts from row 2
        messageAt(0, 4),
        messageAt(t0 + 399, 5),
        messageAt(t0 + 700, 6),
        messageAt(at(2026, 12, 13, 9, 0), 7), // older, another date
    };
    const QList<ImChatEntry> out = imChatEntriesWithTimeSeparators(rows, clock);
    QStringList shape;
    for (const ImChatEntry &line : out)
        shape << (line.kind == ImMsgKind::time ? "[" + *line.timeLabel + "]" : QString::number(*line.id));
    EXPECT_EQ(shape.join(' '), QString("[10:00] 1 2 3 4 5 [10:11] 6 [昨天 09:00] 7"));
    EXPECT_TRUE(imChatEntriesWithTimeSeparators({}, clock).isEmpty());
}

TEST(ImChatRowHeightTest, EstimatesByKind)
{
    const std::pair<std::optional<QString>, int> cases[] = {
        {"image", 200}, {"IMAGE", 200}, {"video", 180},    {"audio", 76},     {"file", 88},
        {"location", 96}, {"contact_card", 104}, {"group_call", 100}, {"text", 88}, {"reply", 88},
        {"group_event", 88}, {std::nullopt, 88},
    };
    for (const auto &[type, height] : cases) {
        ImChatEntry line;
        line.contentType = type;
        EXPECT_EQ(imRoughLineHeight(line), height) << type.value_or("none").toStdString();
    }
    EXPECT_EQ(imRoughLineHeight(ImChatEntry::separator("09:00")), 44);

    // The numbers given to messageAt are creation times; both rows keep the default id 1.
    QList<ImChatEntry> rows = {ImChatEntry::separator("x"), messageAt(1), messageAt(2)};
    rows[1].contentType = QStringLiteral("image");
    EXPECT_EQ(imRoughOffsetBeforeIndex(rows, 0), 0);
    // The separator's 44 plus the image's 200.
    EXPECT_EQ(imRoughOffsetBeforeIndex(rows, 2), 244);
    // An index past the end gives the height of all rows: 44 + 200 + 88 = 332.
    EXPECT_EQ(imRoughOffsetBeforeIndex(rows, 9), 332);
}

} // namespace
} // namespace velmora::im::time_separators_test
