#pragma once

// Saving a room's cloud recording: its zip archive streamed into the downloads folder.

#include "core/state/provider_container.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::network {
class CancelToken;
}

namespace velmora::meeting {

// The folder recordings are saved into: the user's downloads folder, which the application installs at
// start-up (tests put their own); empty means there is none.
extern const state::StateProvider<QString> meetingDownloadsFolderProvider;

// "meeting_<room id>_<recording id>.zip"
QString meetingRecordingFileName(qint64 roomId, qint64 recordingId);

// Downloads the recording into the downloads folder under meetingRecordingFileName, replacing a file of
// that name only once the whole archive has arrived (MeetingRepository::hostDownloadMeetingRecordingZip).
// Gives the path written; none when the service sent no bytes (nothing is written). Throws
// std::runtime_error "no downloads folder", and whatever the download throws; stopped by `cancel`, it
// throws the cancelled request's failure and saves nothing.
QCoro::Task<std::optional<QString>> meetingSaveRecording(state::ProviderContainer &container, qint64 roomId,
                                                         qint64 recordingId,
                                                         std::shared_ptr<network::CancelToken> cancel = {});

} // namespace velmora::meeting
