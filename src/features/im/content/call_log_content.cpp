/*
 * Writes a finished call as JSON and turns such JSON back into the text of a bubble or list row.
 * Both directions take the names of the ends from imCallLogEndName, so writer and reader cannot
 * drift apart. Reading goes through parse, which answers any failure with nullopt, and the caption
 * then falls back to one fixed text.
 */
#include "features/im/content/call_log_content.h"

#include "features/im/content/content_object.h"

#include "core/json/json_read_error.h"
#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"

#include <QJsonObject>

#include <optional>

namespace velmora::im {

namespace {

struct CallLog
{
    bool video = false;
    ImCallLogEnd end = ImCallLogEnd::hangup;
    qint64 seconds = 0;
};

std::optional<ImCallLogEnd> endFromName(const QString &name)
{
    // Finds the end by comparing names instead of keeping a second table. A new end has to be
    // added to this list too, or contents written with it would not read back.
    for (ImCallLogEnd end : {ImCallLogEnd::hangup, ImCallLogEnd::cancel, ImCallLogEnd::decline, ImCallLogEnd::timeout}) {
        if (name == imCallLogEndName(end))
            return end;
    }
    return std::nullopt;
}

std::optional<CallLog> parse(const QString &content)
{
    const std::optional<QJsonObject> object = imContentObject(content);
    if (!object)
        return std::nullopt;
    // The reader throws on a value of the wrong type, so one catch covers the fields and makes the
    // whole content unreadable.
    try {
        const json::ObjectReader r(*object);
        if (r.int64("v") != 1)
            return std::nullopt;
        CallLog log;
        // Any other text counts as voice, while an unknown end below rejects the content.
        log.video = r.text("m") == QLatin1String("video");
        const auto end = r.optionalText("e");
        if (!end)
            return std::nullopt;
        const auto parsedEnd = endFromName(end->trimmed());
        if (!parsedEnd)
            return std::nullopt;
        log.end = *parsedEnd;
        log.seconds = r.int64("s");
        return log;
    } catch (const json::JsonReadError &) {
        return std::nullopt;
    }
}

QString durationText(qint64 seconds)
{
    // Minutes are not split into hours: 3725 seconds gives "62:05", and 59 gives "0:59".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString hangupCaption(const CallLog &log)
{
    const QString media = log.video ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
    // A stored length of 0 or less shows the kind of call alone, without a "0:00".
    if (log.seconds < 1)
        return media;
    return media + QStringLiteral(" · ") + durationText(log.seconds);
}

const QString kUnreadable = QStringLiteral("[通话]");

} // namespace

QString imCallLogEndName(ImCallLogEnd end)
{
    switch (end) {
    case ImCallLogEnd::hangup:
        return QStringLiteral("hangup");
    case ImCallLogEnd::cancel:
        return QStringLiteral("cancel");
    case ImCallLogEnd::decline:
        return QStringLiteral("decline");
    case ImCallLogEnd::timeout:
        return QStringLiteral("timeout");
    }
    return QStringLiteral("hangup");
}

QString imCallLogEncode(qint64 seconds, ImCallLogEnd end, bool video)
{
    json::OrderedJsonObject object;
    object.insert("v", 1)
        .insert("m", video ? "video" : "voice")
        .insert("e", imCallLogEndName(end))
        .insert("s", seconds < 0 ? qint64(0) : seconds);
    return QString::fromUtf8(object.toJson());
}

QString imFormatCallLogCaption(const QString &content, bool sentByMe)
{
    const auto log = parse(content);
    if (!log)
        return kUnreadable;
    switch (log->end) {
    case ImCallLogEnd::hangup:
        return hangupCaption(*log);
    case ImCallLogEnd::cancel:
        return sentByMe ? QStringLiteral("已取消") : QStringLiteral("对方已取消");
    case ImCallLogEnd::decline:
        return sentByMe ? QStringLiteral("已拒绝") : QStringLiteral("对方已拒绝");
    case ImCallLogEnd::timeout:
        return sentByMe ? QStringLiteral("未接听") : QStringLiteral("对方未接听");
    }
    // parse yields only the four ends handled above, so this answers just for a value outside the
    // enum.
    return kUnreadable;
}

QString imCallLogListPreview(const QString &content)
{
    // Passing true selects the wordings without "对方" for a cancelled, declined or missed call.
    return imFormatCallLogCaption(content, true);
}

} // namespace velmora::im
