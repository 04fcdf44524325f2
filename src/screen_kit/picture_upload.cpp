/*
 * Reads a picked picture, shrinks and flattens it, then saves it as a JPEG in the caller's
 * temporary folder.
 */
#include "screen_kit/picture_upload.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace velmora::kit {

std::optional<platform::SelectedFile> preparePictureUpload(const QString &path, const QTemporaryDir &folder,
                                                          const PictureUploadFormat &format)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file to the pixels, so the picture stays upright
    // without its metadata.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull() || !folder.isValid())
        return std::nullopt;
    const int maxSide = format.maxSide;
    // Only shrinks: with a maxSide of 1000, 4000 x 3000 becomes 1000 x 750 and 800 x 600 stays.
    if (picture.width() > maxSide || picture.height() > maxSide)
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (picture.hasAlphaChannel()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = std::move(flat);
    }
    const QString base = QFileInfo(path).completeBaseName();
    const QString name = (base.isEmpty() ? format.fallbackName : base) + u".jpg"_s;
    // The file name comes from the format alone, so a second call with the same folder and format
    // overwrites the first picture.
    const QString written = folder.filePath(format.fallbackName + u".jpg"_s);
    if (!picture.save(written, "JPEG", format.jpegQuality))
        return std::nullopt;
    return platform::SelectedFile{.path = written, .name = name};
}

} // namespace velmora::kit
