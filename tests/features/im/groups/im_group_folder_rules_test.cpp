/*
 * Checks two pure rules of the group folder against tables of inputs and expected outputs: which
 * icon a file name gets, and how a message time in epoch seconds is written. The icon table needs
 * no set-up. The time table depends on the process's time zone, so its fixture replaces TZ before
 * the test and puts the earlier state back afterwards.
 */
#include "features/im/groups/im_group_folder_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace velmora::im {
namespace {

using design::Icon;

TEST(ImGroupFolderRulesTest, FileIconsFollowTheLastExtensionInAnyCase)
{
    struct Case
    {
        const char *name;
        Icon icon;
    };
    // "archive.tar.gz" is judged by "gz" alone and falls to the plain file icon. A name with no
    // dot ("pdf") or nothing after it ("name.") does the same, while ".png" counts as an extension
    // though nothing precedes it.
    const Case cases[] = {
        {"report.pdf", Icon::pictureAsPdf},    {"a.zip", Icon::archiveFolder},  {"a.RAR", Icon::archiveFolder},
        {"a.7z", Icon::archiveFolder},         {"a.xls", Icon::tableChart},     {"a.xlsx", Icon::tableChart},
        {"a.csv", Icon::tableChart},           {"a.ppt", Icon::slideshow},      {"a.pptx", Icon::slideshow},
        {"a.doc", Icon::description},          {"a.docx", Icon::description},   {"photo.JPEG", Icon::image},
        {"a.jpg", Icon::image},                {"a.png", Icon::image},          {"a.gif", Icon::image},
        {"a.webp", Icon::image},               {"a.mp4", Icon::videoFile},      {"a.mov", Icon::videoFile},
        {"a.avi", Icon::videoFile},            {"a.mp3", Icon::audioFile},      {"a.wav", Icon::audioFile},
        {"a.m4a", Icon::audioFile},            {"archive.tar.gz", Icon::insertDriveFile},
        {"README", Icon::insertDriveFile},     {"name.", Icon::insertDriveFile}, {"", Icon::insertDriveFile},
        {"pdf", Icon::insertDriveFile},        {".png", Icon::image},           {"合同.PdF", Icon::pictureAsPdf},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imGroupFileIconForName(QString::fromUtf8(c.name)), c.icon) << c.name;
}

// Message times are local: the table runs in a fixed zone whatever the machine's.
class ImGroupMessageTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = qgetenv("TZ");
        // qgetenv gives an empty array both for an unset and for an empty TZ, so this flag is what
        // lets TearDown choose between restoring and unsetting.
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Asia/Shanghai");
        // The C library keeps the zone it read earlier; tzset makes it read TZ again.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadZone = false;
};

TEST_F(ImGroupMessageTimeTest, TimesAreMonthDayHourMinuteInTheLocalZone)
{
    struct Case
    {
        qint64 seconds;
        const char *label;
    };
    // Zero and negative times give no label. Shanghai is eight hours ahead of UTC, so second 1
    // reads 08:00 on the first of January.
    const Case cases[] = {
        {0, ""},
        {-5, ""},
        {1, "01/01 08:00"},
        {1700000000, "11/15 06:13"},           // 2023-11-14 22:13:20 UTC
        {1704039000, "01/01 00:10"},           // 2023-12-31 16:10 UTC: already the next year here, no year shown
        {1719792000, "07/01 08:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imGroupFormatMessageTime(c.seconds), QString::fromUtf8(c.label)) << c.seconds;
}

} // namespace
} // namespace velmora::im
