#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::meeting {

// One cloud recording of a room, as its host lists them.
struct MeetingRecordingSummary
{
    qint64 id = 0;        // "id"
    qint64 startedAt = 0; // "started_at", epoch seconds
    QString status;       // "status", trimmed

    // Throws json::JsonReadError when a number or text key (the unused "room_id", "ended_at" and
    // "artifact_path" included) holds another JSON type.
    static MeetingRecordingSummary fromJson(const QJsonObject &object);

    // Only a recording whose status is exactly "completed" has a file.
    bool canDownload() const { return status == QLatin1StringView("completed"); }

    friend bool operator==(const MeetingRecordingSummary &, const MeetingRecordingSummary &) = default;
};

} // namespace velmora::meeting
