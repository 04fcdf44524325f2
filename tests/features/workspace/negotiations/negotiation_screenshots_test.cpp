#include "negotiation_pages_fixture.h"


using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using NegotiationScreenshots = NegotiationPagesTest;

// With VELMORA_SCREENSHOT_DIR set, pictures of the list, the summary and the room in both languages go
// there (docs/screenshots/workspace):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       build/tests/features/workspace/negotiations/workspace_negotiation_tests --gtest_filter=*Screenshots*
TEST_F(NegotiationScreenshots, PictureThePagesInBothLanguagesWhenAsked)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const struct
    {
        const char *location;
        const char *name;
    } pages[] = {
        {"/negotiations", "negotiations"},
        {"/negotiations/demo-1/summary", "negotiation-summary"},
        {"/negotiations/demo-1/room", "negotiation-room"},
    };
    for (const char *tag : {"en", "zh"}) {
        language.use(tag);
        for (const auto &p : pages) {
            SCOPED_TRACE(p.location);
            ASSERT_NE(open<QWidget>(QString::fromLatin1(p.location)), nullptr);
            ASSERT_TRUE(saveWindowPicture(dir, QString::fromLatin1(p.name) + u'-' + QString::fromLatin1(tag) + u".png"_s));
            router.go(u"/"_s);
            ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
        }
    }
}

} // namespace
} // namespace velmora::workspace
