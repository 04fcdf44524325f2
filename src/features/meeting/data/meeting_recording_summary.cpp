/*
 * Reads one recording out of its JSON object, keeping the id, start and status, and lets the
 * reader's error through when a value has the wrong type.
 */
#include "features/meeting/data/meeting_recording_summary.h"

#include "core/json/json_reader.h"

namespace velmora::meeting {

MeetingRecordingSummary MeetingRecordingSummary::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    MeetingRecordingSummary summary;
    summary.id = r.int64("id");
    summary.startedAt = r.int64("started_at");
    summary.status = r.text("status").trimmed();
    // Checked, not kept.
    r.int64("room_id");
    r.int64("ended_at");
    r.text("artifact_path");
    return summary;
}

} // namespace velmora::meeting
