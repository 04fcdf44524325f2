#pragma once

// The picture a user picked for a group's avatar, made ready to upload the way a photo picker hands
// it over: at most 1024 by 1024 pixels (the shape kept), JPEG at quality 85, without the original's
// metadata (a camera's location stays on the user's disk).

#include "features/im/data/im_repository.h"

#include <QString>

#include <stdexcept>

class QTemporaryDir;

namespace velmora::im {

// A picture that cannot be read as an image.
class ImUnreadablePictureError : public std::runtime_error
{
public:
    ImUnreadablePictureError();
};

// Writes the prepared picture of `path` into `folder` and names the file to upload after the picked
// one ("<base name>.jpg"). Throws ImUnreadablePictureError.
ImUploadFile imPrepareGroupAvatarUpload(const QString &path, const QTemporaryDir &folder);

} // namespace velmora::im
