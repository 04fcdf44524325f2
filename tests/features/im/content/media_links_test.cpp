/*
 * Checks the string rules for links in messages: naming a download, cleaning that name for the
 * disk, choosing what may open outside the app, and building a map search link. Naming and
 * cleaning are separate steps, and the suggested name may still contain path separators. The
 * result of the first therefore has to go through the second before it is used as a file name.
 */
#include "features/im/content/media_links.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im {
namespace {

TEST(ImMediaLinksTest, SuggestedNameComesFromTheUrlWhenItHasADot)
{
    struct Case
    {
        const char *url;
        const char *fallback;
        QString name;
    };
    // The last path segment is used after percent-decoding if it has a dot; otherwise the fallback
    // is. Query and fragment do not count, and neither does the dot in a host name when there is
    // no path.
    const Case cases[] = {
        {"https://cdn.test/f/%E5%90%88%E5%90%8C.pdf", "x.bin", "合同.pdf"},
        {"https://cdn.test/f/report.v2.docx?sig=1#top", "x.bin", "report.v2.docx"},
        {"https://cdn.test/download?id=7", "report", "report"},
        {"https://cdn.test/f/", "video.mp4", "video.mp4"},
        {"https://cdn.test", "image.jpg", "image.jpg"},
        {"", "image.jpg", "image.jpg"},
        // Bytes that are not UTF-8 count as a decode failure.
        {"https://cdn.test/f/%FF%FE.pdf", "x.bin", "x.bin"},
        // The decoded segment may hold a separator; the save step cleans it.
        {"https://cdn.test/f/..%2F..%2Fevil.sh", "x.bin", "../../evil.sh"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imSuggestedFileNameFromUrl(c.url, c.fallback), c.name) << c.url;
}

TEST(ImMediaLinksTest, SaveNamesAreCleaned)
{
    struct Case
    {
        QString name;
        QString safe;
    };
    // Each forbidden character becomes one underscore, so the nine in the second row give nine.
    // Control characters and those that change text direction are replaced as well; U+202E could
    // make an .exe name display as if it ended in .pdf. Trailing dots and spaces are removed, and
    // a name left empty becomes "download". Device names are matched on the whole stem in any
    // case, so console.txt is untouched.
    const Case cases[] = {
        {"a:b.pdf", "a_b.pdf"},
        {R"(\/:*?"<>|.txt)", "_________.txt"},
        {"  ", "download"},
        {"", "download"},
        {"../../evil.sh", ".._.._evil.sh"},
        {"name. . .", "name"},
        {"...", "download"},
        {QString::fromUtf16(u"invoice\u202Efdp.exe"), "invoice_fdp.exe"},
        {QString::fromUtf16(u"a\u2066b\u200Fc"), "a_b_c"},
        {QString("tab\there\nnew") + QChar(0x7F), "tab_here_new_"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"com7.log", "_com7.log"},
        {"console.txt", "console.txt"},
        {"合同.pdf", "合同.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imSafeSaveFileName(c.name), c.safe) << c.name.toStdString();

    EXPECT_EQ(imSaveTargetFileName("a:b.pdf", 1700000000123), QString("Velmora_1700000000123_a_b.pdf"));
}

TEST(ImMediaLinksTest, LongNamesKeepTheirExtensionWithinTheByteLimit)
{
    const QString longName = QString(300, QChar(0x5408)) + ".pdf"; // 3 bytes a character
    const QString safe = imSafeSaveFileName(longName);
    EXPECT_LE(safe.toUtf8().size(), 200);
    EXPECT_TRUE(safe.endsWith(".pdf"));
    // The limit is 200 bytes: ".pdf" takes 4, and 196 / 3 leaves room for 65 whole characters, 199
    // bytes in all.
    EXPECT_EQ(safe.size(), 65 + 4);

    const QString emojiName = QString::fromUtf16(u"😀").repeated(100);
    const QString cut = imSafeSaveFileName(emojiName);
    // Four bytes an emoji gives exactly 50 in 200 bytes, with no pair split.
    EXPECT_EQ(cut, QString::fromUtf16(u"😀").repeated(50));

    const QString longExtension = "a." + QString(300, 'x');
    // An extension this long cannot be kept whole, so the name is simply cut at the limit.
    EXPECT_EQ(imSafeSaveFileName(longExtension).size(), 200);

    // A reserved device name keeps the limit with its "_" in front, whether the cut falls in the stem's
    // tail or keeps a short extension.
    for (const QString &reserved : {"CON." + QString(300, 'x'), "nul" + QString(250, ' ') + ".txt",
                                    "AUX." + QString(196, 'y') + ".pdf"}) {
        // The underscore has to be counted in the limit. "AUX." with 196 letters and ".pdf" is 204
        // bytes; cut to 200 first and prefixed afterwards, it would be 201.
        const QString safe = imSafeSaveFileName(reserved);
        EXPECT_LE(safe.toUtf8().size(), 200) << safe.size();
        EXPECT_TRUE(safe.startsWith('_')) << safe.left(8).toStdString();
    }
}

TEST(ImMediaLinksTest, OnlyWebUrlsAreOpenedOutside)
{
    struct Case
    {
        const char *text;
        const char *opened;
    };
    // A null second value means that nothing is opened. Text without a scheme is refused, not
    // completed to a web address.
    const Case cases[] = {
        {"  https://cdn.test/a.pdf ", "https://cdn.test/a.pdf"},
        {"http://cdn.test/a b", "http://cdn.test/a%20b"},
        {"cdn.test/a.pdf", nullptr},
        {"", nullptr},
        {"file:///etc/passwd", nullptr},
        {"smb://server/share", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:a@b.test", nullptr},
    };
    for (const Case &c : cases) {
        const auto url = imExternalUrlToOpen(c.text);
        if (c.opened) {
            ASSERT_TRUE(url) << c.text;
            // The fully encoded form makes the space visible as %20.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString(c.opened));
        } else {
            EXPECT_FALSE(url) << c.text;
        }
    }
}

TEST(ImMediaLinksTest, MapSearchUrl)
{
    EXPECT_EQ(imMapSearchUrl(39.9042, 116.4074, "maps.test"),
              QString("https://maps.test/maps/search/?api=1&query=39.9042,116.4074"));
    // Whole numbers keep one decimal, so 40 is written 40.0.
    EXPECT_EQ(imMapSearchUrl(40, 116, "maps.test"), QString("https://maps.test/maps/search/?api=1&query=40.0,116.0"));
    EXPECT_EQ(imMapSearchUrl(-33.5, 0.1, "maps.test"), QString("https://maps.test/maps/search/?api=1&query=-33.5,0.1"));
}

} // namespace
} // namespace velmora::im
