#pragma once

// Changing a group's picture, its avatar or its album cover: the sheet that offers to pick one and to
// clear the one there is, the picking in the file-selection service's dialog, and the upload that sets
// the picked picture, made ready by im_group_avatar_image.

#include "core/platform/file_selection_plugin.h"
#include "screen_kit/tile.h"
#include "features/im/data/im_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::navigation {
class Page;
}

namespace velmora::im {

enum class ImGroupPicture { avatar, albumCover };

// The entries of a group picture's sheet and what each does.
struct ImGroupPictureSheet
{
    kit::TileArgs pick;
    kit::TileArgs clear;
    bool clearable = false; // whether the group has a picture to clear; else `clear` is not offered
    std::function<QCoro::Task<>()> onPick;
    std::function<QCoro::Task<>()> onClear;
};

// Shows the sheet over `page` and, while the page is still open, runs what was chosen.
QCoro::Task<> imRunGroupPictureSheet(navigation::Page *page, ImGroupPictureSheet sheet);

// The picture picked in the file-selection service's dialog titled `title`; none when it was cancelled.
QCoro::Task<std::optional<platform::SelectedFile>> imPickGroupPicture(platform::FileSelectionPlugin &picker,
                                                                      QString title);

// Uploads the picture of `path`, made ready for `which` (kImGroupAvatarMaxSide or
// kImGroupAlbumCoverMaxSide pixels on each side at most), and sets it as the group's avatar or album
// cover. Throws ImUnreadablePictureError and the repository's failures.
QCoro::Task<> imSetGroupPicture(ImRepository repository, qint64 conversationId, ImGroupPicture which, QString path);

} // namespace velmora::im
