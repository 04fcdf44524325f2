/*
 * Runs the steps of changing a group picture as three separate coroutines. The sheet only
 * dispatches to the callbacks it was given; a caller's pick callback can then ask for a file and
 * pass its path to the upload, which prepares the image, uploads it and patches the group with the
 * returned URL. The upload touches no page, so it can finish after the page has closed.
 */
#include "features/im/groups/im_group_picture.h"

#include "features/im/groups/im_group_avatar_image.h"

#include "core/navigation/page.h"
#include "screen_kit/action_sheet.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace velmora::im {

QCoro::Task<> imRunGroupPictureSheet(navigation::Page *page, ImGroupPictureSheet sheet)
{
    QList<kit::SheetEntry> entries = {{.tile = std::move(sheet.pick)}};
    if (sheet.clearable)
        entries.append({.tile = std::move(sheet.clear)});
    // The page may be destroyed while the sheet is open, and the callbacks may capture it, so they
    // run only if the guard still holds.
    auto self = navigation::ownerGuard(page);
    auto choosing = kit::showActionSheet(page, entries);
    const int choice = co_await choosing;
    if (!self)
        co_return;
    // The index follows the order of `entries`: 0 picks, and 1 clears, which exists only when
    // `clearable` added it.
    if (choice == 0) {
        auto picking = sheet.onPick();
        co_await picking;
    } else if (choice == 1) {
        auto clearing = sheet.onClear();
        co_await clearing;
    }
}

QCoro::Task<std::optional<platform::SelectedFile>> imPickGroupPicture(platform::FileSelectionPlugin &picker,
                                                                      QString title)
{
    auto picking = picker.openFiles(std::move(title), {u"图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"_s}, false);
    const QList<platform::SelectedFile> picked = co_await picking;
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.first();
}

QCoro::Task<> imSetGroupPicture(ImRepository repository, qint64 conversationId, ImGroupPicture which, QString path)
{
    const bool avatar = which == ImGroupPicture::avatar;
    // Lives in the coroutine frame, so the prepared file stays on disk until the upload has
    // finished.
    const QTemporaryDir folder;
    const int maxSide = avatar ? kImGroupAvatarMaxSide : kImGroupAlbumCoverMaxSide;
    const ImUploadFile file = imPrepareGroupPictureUpload(path, folder, maxSide);
    auto uploading = repository.uploadImAttachment(file);
    const ImAttachmentUploadResult uploaded = co_await uploading;
    ImGroupPatch patch;
    if (avatar)
        patch.avatarUrl = uploaded.url;
    else
        patch.albumCoverUrl = uploaded.url;
    auto patching = repository.patchGroup(conversationId, patch);
    co_await patching;
}

} // namespace velmora::im
