/*
 * Estimates row heights from a row's kind and content type and sums them to guess how far down the
 * list a row starts, without laying anything out.
 */
#include "features/im/chat/row_heights.h"

#include <algorithm>

namespace velmora::im {

int imRoughLineHeight(const ImChatEntry &line)
{
    if (line.kind == ImMsgKind::time)
        return 44;
    struct Height
    {
        QLatin1StringView type;
        int height;
    };
    static constexpr Height kHeights[] = {
        {QLatin1StringView("image"), 200},        {QLatin1StringView("video"), 180},
        {QLatin1StringView("audio"), 76},         {QLatin1StringView("file"), 88},
        {QLatin1StringView("location"), 96},      {QLatin1StringView("contact_card"), 104},
        {QLatin1StringView("group_call"), 100},
    };
    // A missing type counts as text, which has no table entry and gets the fallback of 88.
    const QString type = line.contentType.value_or(QStringLiteral("text")).toLower();
    for (const Height &entry : kHeights) {
        if (type == entry.type)
            return entry.height;
    }
    return 88;
}

qint64 imRoughOffsetBeforeIndex(const QList<ImChatEntry> &lines, qsizetype index)
{
    qint64 offset = 0;
    // An index past the end gives the sum of all rows; an image followed by a text then gives 200
    // + 88 = 288.
    const qsizetype end = std::clamp<qsizetype>(index, 0, lines.size());
    for (qsizetype i = 0; i < end; ++i)
        offset += imRoughLineHeight(lines.at(i));
    return offset;
}

} // namespace velmora::im
