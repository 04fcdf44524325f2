#pragma once

// The chat's media pickers on the desktop: one image, one video or one file of any type, chosen in the
// system's open dialog (the file-selection service). A picked image is handed over the way a phone's
// photo picker hands it over: at most 2048 by 2048 pixels (the shape kept), JPEG at quality 82,
// without the original's metadata.

#include "core/platform/file_selection_plugin.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QTemporaryDir;

namespace velmora::im {

enum class ImImageSource { gallery, camera };

inline constexpr int kImChatImageMaxSide = 2048;
inline constexpr int kImChatImageQuality = 82;

// Writes the picture of `path`, prepared as above, into `folder` and names it after the picked file
// ("<base name>.jpg"). Throws platform::PlatformException "unreadable-image" for a file that is not a
// readable picture.
platform::SelectedFile imPrepareChatImage(const QString &path, const QTemporaryDir &folder);

// Each gives the chosen file, or none when the dialog was cancelled. They throw
// platform::PlatformException when there is no picker: "camera-unavailable" for the camera (the
// desktop has none) and "file-selection-unavailable" without the file-selection service.
QCoro::Task<std::optional<platform::SelectedFile>> imPickImage(platform::FileSelectionPlugin *picker,
                                                              ImImageSource source, const QTemporaryDir &folder);
QCoro::Task<std::optional<platform::SelectedFile>> imPickVideo(platform::FileSelectionPlugin *picker);
// The file as the dialog gave it; its path may be empty.
QCoro::Task<std::optional<platform::SelectedFile>> imPickFile(platform::FileSelectionPlugin *picker);

} // namespace velmora::im
