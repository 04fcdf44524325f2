// The exported QR picture of an invitation link: its size, sharpness, quiet zone and what a reader gets
// back out of it.

#include "features/im/invite/im_invite_links.h"
#include "features/im/qr/im_invite_qr_png.h"
#include "features/im/qr/im_qr_matrix.h"
#include "features/im/qr/qr_reader.h"
#include "support/qt_print.h"
#include "support/wait_for.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Checks imEncodeInviteQrPng from the outside: links are encoded to PNG bytes, decodePng turns
// those back into an image, and the image is judged either by ZXing or pixel by pixel against the
// matrix imEncodeQrMatrix gives for the same text. The last test covers input that must yield no
// picture at all. decodePng only records a failure on bad bytes and still returns its null image,
// so the caller's own checks run on and fail too.
QImage decodePng(const QByteArray &png)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image;
}

TEST(ImInviteQrPngTest, TheExportedPictureOfALinkReadsBackToTheSameText)
{
    // The link itself is the expected value, so this covers how the text is encoded, not how the
    // builders compose it.
    const QString links[] = {
        imBuildFriendAddInviteUrl(u"u1"_s, u""_s),
        imBuildFriendAddInviteUrl(u"李 雷+x"_s, u""_s),
        imBuildGroupJoinInviteUrl(42, 7, u""_s),
        imBuildGroupJoinInviteUrl(9007199254740993, 9007199254740995, u"https://go.velmora.test"_s),
        // A long link: a large version, whose modules are two pixels.
        u"/im/add-friend?login_id="_s + QString(800, u'x'),
    };
    for (const QString &link : links) {
        const std::optional<QByteArray> png = velmora::testing::waitFor(imEncodeInviteQrPng(link));
        ASSERT_TRUE(png.has_value()) << qPrintable(link);
        const QImage image = decodePng(*png);
        EXPECT_EQ(image.size(), QSize(512, 512)) << qPrintable(link);
        EXPECT_EQ(velmora::testing::readQrCode(image), std::optional<QByteArray>(link.toUtf8())) << qPrintable(link);
    }
}

// Whole-pixel modules, pure black and white, the symbol centred with at least four modules of white
// around it: each module's square is one colour, the one the symbol gives it.
TEST(ImInviteQrPngTest, ModulesAreWholeSharpSquaresInsideAQuietZoneOfFourModules)
{
    for (const QString &link : {imBuildFriendAddInviteUrl(u"u1"_s, u""_s), u"/im/add-friend?login_id="_s + QString(600, u'y')}) {
        const std::optional<ImQrMatrix> matrix = imEncodeQrMatrix(link, ImQrErrorCorrection::medium);
        ASSERT_TRUE(matrix.has_value());
        const QImage image = decodePng(velmora::testing::waitFor(imEncodeInviteQrPng(link)).value())
                                 .convertToFormat(QImage::Format_Grayscale8);

        // Grows from a null rectangle to the bounding box of all dark pixels. A QR symbol has
        // finder patterns in three corners, so this box is exactly the symbol without its quiet
        // zone.
        QRect dark;
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                ASSERT_TRUE(line[x] == 0 || line[x] == 255) << "grey pixel at " << x << "," << y;
                if (line[x] == 0)
                    dark |= QRect(x, y, 1, 1);
            }
        }
        const int modules = matrix->size();
        ASSERT_EQ(dark.width(), dark.height());
        ASSERT_EQ(dark.width() % modules, 0) << "module size not whole: " << dark.width() << "/" << modules;
        const int pixels = dark.width() / modules;
        EXPECT_GE(dark.left(), 4 * pixels);
        EXPECT_GE(dark.top(), 4 * pixels);
        // QRect::right() is the last column inside the box, so 511 minus it counts the white
        // columns to the right in a picture 512 wide.
        EXPECT_GE(511 - dark.right(), 4 * pixels);
        EXPECT_GE(511 - dark.bottom(), 4 * pixels);
        // An odd remainder cannot be split evenly: a 25-module symbol at 15 pixels is 375 wide and
        // leaves 137 white columns, 68 on one side and 69 on the other.
        EXPECT_LE(std::abs(dark.left() - (511 - dark.right())), 1) << "not centred";

        for (int my = 0; my < modules; ++my) {
            for (int mx = 0; mx < modules; ++mx) {
                const uchar expected = matrix->isDark(mx, my) ? 0 : 255;
                for (int py = 0; py < pixels; ++py) {
                    const uchar *line = image.constScanLine(dark.top() + my * pixels + py) + dark.left() + mx * pixels;
                    for (int px = 0; px < pixels; ++px)
                        ASSERT_EQ(line[px], expected) << "module " << mx << "," << my;
                }
            }
        }
    }
}

TEST(ImInviteQrPngTest, ATextTooLongForAPictureGivesNothing)
{
    // Lower-case text needs byte mode, where even the largest QR code at the lowest correction
    // level holds fewer than 3000 bytes.
    EXPECT_EQ(velmora::testing::waitFor(imEncodeInviteQrPng(QString(3000, u'a'))), std::nullopt);
    EXPECT_EQ(imEncodeQrMatrix(QString(3000, u'a'), ImQrErrorCorrection::medium), std::nullopt);
    EXPECT_EQ(velmora::testing::waitFor(imEncodeInviteQrPng(QString())), std::nullopt);
}

} // namespace
} // namespace velmora::im
