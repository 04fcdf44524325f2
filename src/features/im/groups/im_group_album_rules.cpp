/*
 * Filters a message page down to pictures and videos, sorts them newest first, and turns each into
 * the cell a grid shows, with message content parsed into absolute addresses.
 */
#include "features/im/groups/im_group_album_rules.h"

#include "features/im/content/media_url.h"
#include "features/im/content/message_content_readers.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

bool isAlbumContentType(const QString &contentType)
{
    const QString type = contentType.toLower();
    return type == u"image"_s || type == u"video"_s;
}

QString resolvedOrEmpty(const std::optional<QString> &parsed, const QString &baseUrl)
{
    // Content that cannot be parsed and a parsed but empty address both give an empty string,
    // which is what openable() and hasPreview() test.
    return parsed && !parsed->isEmpty() ? imResolveMediaUrl(*parsed, baseUrl) : QString();
}

} // namespace

QList<ImMessage> imGroupAlbumItems(const QList<ImMessage> &messages)
{
    QList<ImMessage> items;
    for (const ImMessage &message : messages) {
        if (isAlbumContentType(message.contentType))
            items.append(message);
    }
    std::stable_sort(items.begin(), items.end(), [](const ImMessage &a, const ImMessage &b) {
        // The id settles equal times: (time 100, id 7), (100, 9), (120, 3) come out as ids 3, 9,
        // 7.
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
    });
    return items;
}

ImAlbumCell imAlbumCellOf(const ImMessage &message, const QString &baseUrl)
{
    ImAlbumCell cell;
    cell.messageId = message.id;
    cell.video = message.contentType.toLower() == u"video"_s;
    if (cell.video) {
        // The two addresses are read independently, so a video may have a poster but nothing to
        // open, or the reverse.
        cell.mediaUrl = resolvedOrEmpty(imTryParseVideoContentUrl(message.content), baseUrl);
        cell.previewUrl = resolvedOrEmpty(imTryParseVideoThumbnailUrl(message.content), baseUrl);
    } else {
        cell.mediaUrl = resolvedOrEmpty(imTryParseImageContentUrl(message.content), baseUrl);
        cell.previewUrl = cell.mediaUrl;
    }
    return cell;
}

QString imGroupAlbumCountLine(qsizetype count, const QString &title)
{
    return u"共 "_s + QString::number(count) + u" 项 · "_s + title;
}

} // namespace velmora::im
