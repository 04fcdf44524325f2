/*
 * Turns a file name into an icon and a message time into a short text for the rows of the group
 * folder; both functions depend on their argument alone, apart from the local time zone.
 */
#include "features/im/groups/im_group_folder_rules.h"

#include <QDateTime>

#include <utility>

using namespace Qt::StringLiterals;

namespace velmora::im {

design::Icon imGroupFileIconForName(const QString &name)
{
    using design::Icon;
    // Only the last part counts: "report.PDF" gives "pdf", while "a.tar.gz" gives "gz", which is
    // not in the table and gets the generic icon. A name without a dot, or ending in one, gives an
    // empty extension that matches no entry.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const std::pair<QStringView, Icon> kIcons[] = {
        {u"pdf", Icon::pictureAsPdf},  {u"zip", Icon::archiveFolder}, {u"rar", Icon::archiveFolder},
        {u"7z", Icon::archiveFolder},  {u"xls", Icon::tableChart},    {u"xlsx", Icon::tableChart},
        {u"csv", Icon::tableChart},    {u"ppt", Icon::slideshow},     {u"pptx", Icon::slideshow},
        {u"doc", Icon::description},   {u"docx", Icon::description},  {u"jpg", Icon::image},
        {u"jpeg", Icon::image},        {u"png", Icon::image},         {u"gif", Icon::image},
        {u"webp", Icon::image},        {u"mp4", Icon::videoFile},     {u"mov", Icon::videoFile},
        {u"avi", Icon::videoFile},     {u"mp3", Icon::audioFile},     {u"wav", Icon::audioFile},
        {u"m4a", Icon::audioFile},
    };
    for (const auto &[known, icon] : kIcons) {
        if (extension == known)
            return icon;
    }
    return Icon::insertDriveFile;
}

QString imGroupFormatMessageTime(qint64 epochSeconds)
{
    // Zero or less means no time is known; formatted, 0 would show a date at the turn of 1970.
    if (epochSeconds < 1)
        return QString();
    return QDateTime::fromSecsSinceEpoch(epochSeconds).toString(u"MM/dd HH:mm"_s);
}

} // namespace velmora::im
