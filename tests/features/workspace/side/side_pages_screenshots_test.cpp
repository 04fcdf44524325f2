/*
 * Opens the workspace's side pages one after another in the fixture's window and saves a picture
 * of each into the chosen folder. The fixture supplies the route table, the English texts and the
 * window.
 */
#include "side_pages_fixture.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using SidePagesScreenshots = SidePagesTest;

// With VELMORA_SCREENSHOT_DIR set, a picture of every side page in English goes there.
TEST_F(SidePagesScreenshots, PictureEveryPageWhenAsked)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // An unset variable and an empty one both read as an empty string, so either skips the test.
    if (dir.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const struct
    {
        const char *location;
        const char *file;
    } pages[] = {
        {"/messages", "messages-en.png"},           {"/help", "help-en.png"},
        {"/identity", "identity-en.png"},           {"/evidence", "evidence-en.png"},
        {"/evidence/records", "evidence-records-en.png"}, {"/evidence/detail/bundle-a-2044", "evidence-detail-en.png"},
        {"/customers", "customers-en.png"},         {"/devices", "devices-en.png"},
        {"/support", "support-en.png"},             {"/resources", "resources-en.png"},
        {"/matching", "matching-en.png"},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.location);
        ASSERT_NE(open<QWidget>(QString::fromLatin1(p.location)), nullptr);
        ASSERT_TRUE(saveWindowPicture(dir, QString::fromLatin1(p.file)));
        router.pop();
        // Waits until only the home route is left, so each page is pushed onto the same stack.
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    }
}

} // namespace
} // namespace velmora::workspace
