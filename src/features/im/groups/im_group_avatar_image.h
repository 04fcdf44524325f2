#pragma once

// A picture a user picked for a group (its avatar or its album cover), made ready to upload the way a
// photo picker hands it over: at most a given number of pixels on each side (the shape kept), JPEG at
// quality 85, without the original's metadata (a camera's location stays on the user's disk).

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

inline constexpr int kImGroupAvatarMaxSide = 1024;
inline constexpr int kImGroupAlbumCoverMaxSide = 1920;

// Writes the prepared picture of `path`, at most `maxSide` pixels wide and high, into `folder` and
// names the file to upload after the picked one ("<base name>.jpg"). Throws ImUnreadablePictureError.
ImUploadFile imPrepareGroupPictureUpload(const QString &path, const QTemporaryDir &folder, int maxSide);

} // namespace velmora::im
