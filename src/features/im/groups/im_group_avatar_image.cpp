/*
 * Turns a picked picture into an upload file through the shared picture helper, with a fixed JPEG
 * quality.
 */
#include "features/im/groups/im_group_avatar_image.h"

#include "screen_kit/picture_upload.h"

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
    const std::optional<platform::SelectedFile> prepared = kit::preparePictureUpload(
        path, folder, {.maxSide = maxSide, .jpegQuality = kQuality, .fallbackName = QStringLiteral("picture")});
    // A missing result becomes an exception, so a caller that gets a file can upload it while
    // `folder` exists.
    if (!prepared)
        throw ImUnreadablePictureError();
    return ImUploadFile{.path = prepared->path, .name = prepared->name};
}

} // namespace velmora::im
