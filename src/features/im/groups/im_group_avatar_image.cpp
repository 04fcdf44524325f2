#include "features/im/groups/im_group_avatar_image.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

namespace velmora::im {
namespace {

constexpr int kQuality = 85;

} // namespace

ImUnreadablePictureError::ImUnreadablePictureError()
    : std::runtime_error("无法读取所选图片")
{
}

ImUploadFile imPrepareGroupPictureUpload(const QString &path, const QTemporaryDir &folder, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull() || !folder.isValid())
        throw ImUnreadablePictureError();
    if (picture.width() > maxSide || picture.height() > maxSide)
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (picture.hasAlphaChannel()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = std::move(flat);
    }
    const QString base = QFileInfo(path).completeBaseName();
    const QString name = (base.isEmpty() ? QStringLiteral("picture") : base) + QStringLiteral(".jpg");
    const QString written = folder.filePath(QStringLiteral("picture.jpg"));
    if (!picture.save(written, "JPEG", kQuality))
        throw ImUnreadablePictureError();
    return {.path = written, .name = name};
}

} // namespace velmora::im
