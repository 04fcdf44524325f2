#pragma once

// A picture a user picked, made ready to upload the way a phone's photo picker hands it over: at most
// a given number of pixels on each side (the shape kept), what was transparent on white (JPEG has no
// transparency), JPEG at a given quality, without the original's metadata (a camera's location stays
// on the user's disk). The chat's pictures, a group's avatar and album cover and the profile's avatar
// are made this way.

#include "core/platform/file_selection_plugin.h"

#include <QString>

#include <optional>

class QTemporaryDir;

namespace velmora::kit {

struct PictureUploadFormat
{
    int maxSide = 0;
    int jpegQuality = 0;
    // Without ".jpg": the file written into the folder, and the upload's name for a picked file
    // without a base name of its own.
    QString fallbackName;
};

// Writes the picture of `path`, prepared to `format`, into `folder` and names the upload after the
// picked file ("<base name>.jpg"). None when `path` is not a readable picture, `folder` is not usable
// or the prepared picture could not be written.
std::optional<platform::SelectedFile> preparePictureUpload(const QString &path, const QTemporaryDir &folder,
                                                          const PictureUploadFormat &format);

} // namespace velmora::kit
