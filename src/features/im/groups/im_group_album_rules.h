#pragma once

// What the group album shows, worked out from the conversation's current message page alone: which
// messages are album items and in what order, and what each grid cell fetches and opens.

#include "features/im/data/im_message.h"

#include <QList>
#include <QString>

namespace velmora::im {

// The pictures and videos of `messages` (content type "image" or "video" in any case), newest first by
// creation time; messages created in the same second keep the newer id first.
QList<ImMessage> imGroupAlbumItems(const QList<ImMessage> &messages);

// One grid cell of the album.
struct ImAlbumCell
{
    qint64 messageId = 0;
    bool video = false;
    // Both resolved to absolute http or https URLs; empty when the content has none usable.
    QString mediaUrl;   // what a tap opens
    QString previewUrl; // the picture shown in the cell: the image itself, or a video's poster

    bool openable() const { return !mediaUrl.isEmpty(); }
    bool hasPreview() const { return !previewUrl.isEmpty(); }

    friend bool operator==(const ImAlbumCell &, const ImAlbumCell &) = default;
};

// The cell of an album item. `baseUrl` resolves relative paths (the service's base URL).
ImAlbumCell imAlbumCellOf(const ImMessage &message, const QString &baseUrl);

// The line under the title: "共 <count> 项 · <group title>".
QString imGroupAlbumCountLine(qsizetype count, const QString &title);

} // namespace velmora::im
