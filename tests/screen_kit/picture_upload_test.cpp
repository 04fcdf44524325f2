// A picked picture made ready to upload: bounded, flattened on white, JPEG, named after the picked file.

#include "screen_kit/picture_upload.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::kit::picture_upload_test {
namespace {

TEST(PictureUploadTest, ALargeTransparentPictureBecomesABoundedJpegOnWhite)
{
    // The source and the output get separate directories, so the prefix check on the returned path
    // shows that the result went to the given folder.
    QTemporaryDir picked;
    const QString path = picked.filePath(u"holiday.png"_s);
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    ASSERT_TRUE(picture.save(path, "PNG"));
    QTemporaryDir folder;

    const auto prepared = preparePictureUpload(path, folder, {.maxSide = 100, .jpegQuality = 85, .fallbackName = u"picture"_s});

    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->name, u"holiday.jpg"_s);
    EXPECT_TRUE(prepared->path.startsWith(folder.path()));
    QImageReader reader(prepared->path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage written = reader.read();
    // The longer side is brought down to maxSide and the other follows in proportion: 400x200
    // times 100/400 gives 100x50.
    EXPECT_EQ(written.size(), QSize(100, 50));
    // JPEG stores no alpha, so the transparent pixels need a backing colour; the threshold leaves
    // room for lossy compression.
    EXPECT_GT(qGray(written.pixel(50, 25)), 245); // white, not black
}

TEST(PictureUploadTest, WhatIsNoPictureOrHasNowhereToGoGivesNone)
{
    QTemporaryDir picked;
    // The name ends in .png but the content is plain text, so only reading the content can tell.
    const QString text = picked.filePath(u"notes.png"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString small = picked.filePath(u"small.png"_s);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(small, "PNG"));
    QTemporaryDir folder;
    QTemporaryDir gone;
    gone.remove();

    const PictureUploadFormat format{.maxSide = 100, .jpegQuality = 85, .fallbackName = u"picture"_s};
    EXPECT_FALSE(preparePictureUpload(text, folder, format));
    EXPECT_FALSE(preparePictureUpload(picked.filePath(u"missing.png"_s), folder, format));
    EXPECT_FALSE(preparePictureUpload(small, gone, format));
    // The same small picture succeeds with an existing folder, which pins the refusal above on the
    // removed destination and not on the source.
    EXPECT_TRUE(preparePictureUpload(small, folder, format));
}

} // namespace
} // namespace velmora::kit::picture_upload_test
