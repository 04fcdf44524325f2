/*
 * Turns a choice in the system's open dialog into a SelectedFile for the chat. The pickers share
 * pickOne(), which waits for the dialog and reduces its list to one file or none; a picture then
 * passes through imPrepareChatImage(), which puts a JPEG into the caller's folder. A missing
 * service or camera is thrown inside a coroutine, so the caller meets it when awaiting the task,
 * not at the call.
 */
#include "features/im/chat/im_chat_media_pickers.h"

#include "core/platform/platform_exception.h"
#include "screen_kit/picture_upload.h"

namespace velmora::im {

namespace {

void requirePicker(const platform::FileSelectionPlugin *picker)
{
    if (!picker)
        throw platform::PlatformException(QStringLiteral("file-selection-unavailable"),
                                          QStringLiteral("no file selection service"));
}

QCoro::Task<std::optional<platform::SelectedFile>> pickOne(platform::FileSelectionPlugin *picker, QString title,
                                                           QStringList filters)
{
    requirePicker(picker);
    auto picking = picker->openFiles(std::move(title), std::move(filters), false);
    const QList<platform::SelectedFile> picked = co_await picking;
    if (picked.isEmpty())
        co_return std::nullopt;
    // The empty list has returned above, so first() has an element to give.
    co_return picked.first();
}

} // namespace

platform::SelectedFile imPrepareChatImage(const QString &path, const QTemporaryDir &folder)
{
    // The JPEG lives in `folder`; a QTemporaryDir removes its contents on destruction by default,
    // so the caller keeps it until the file has been used.
    const std::optional<platform::SelectedFile> prepared = kit::preparePictureUpload(
        path, folder,
        {.maxSide = kImChatImageMaxSide, .jpegQuality = kImChatImageQuality, .fallbackName = QStringLiteral("image")});
    if (!prepared)
        throw platform::PlatformException(QStringLiteral("unreadable-image"),
                                          QStringLiteral("not a readable picture, or not writable as JPEG"));
    return *prepared;
}

QCoro::Task<std::optional<platform::SelectedFile>> imPickImage(platform::FileSelectionPlugin *picker,
                                                              ImImageSource source, const QTemporaryDir &folder)
{
    // Tested before the picker, so the camera gives its own error even when `picker` is null.
    if (source == ImImageSource::camera)
        throw platform::PlatformException(QStringLiteral("camera-unavailable"), QStringLiteral("no camera picker"));
    auto picking = pickOne(picker, QStringLiteral("选择图片"),
                           {QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)")});
    const std::optional<platform::SelectedFile> picked = co_await picking;
    // A file without a path counts as no choice, because the preparation reads from a path.
    if (!picked || picked->path.isEmpty())
        co_return std::nullopt;
    co_return imPrepareChatImage(picked->path, folder);
}

QCoro::Task<std::optional<platform::SelectedFile>> imPickVideo(platform::FileSelectionPlugin *picker)
{
    auto picking = pickOne(picker, QStringLiteral("选择视频"),
                           {QStringLiteral("视频 (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.3gp)")});
    const std::optional<platform::SelectedFile> picked = co_await picking;
    // Unlike imPickFile(), this passes on no video without a path.
    if (!picked || picked->path.isEmpty())
        co_return std::nullopt;
    co_return picked;
}

QCoro::Task<std::optional<platform::SelectedFile>> imPickFile(platform::FileSelectionPlugin *picker)
{
    auto picking = pickOne(picker, QStringLiteral("选择文件"), {});
    co_return co_await picking;
}

} // namespace velmora::im
