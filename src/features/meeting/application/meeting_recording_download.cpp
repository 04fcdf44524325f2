/*
 * Saves one recording as a zip by resolving the folder, naming the file and leaving the transfer
 * to the repository. The container is read only before the await, and what the transfer uses
 * afterwards is held by the coroutine.
 */
#include "features/meeting/application/meeting_recording_download.h"

#include "features/meeting/data/meeting_repository.h"

#include "core/log/log.h"

#include <QDir>

#include <stdexcept>

namespace velmora::meeting {

// Empty by default, so saving throws until a folder has been installed.
const state::StateProvider<QString> meetingDownloadsFolderProvider([](state::Ref) { return QString(); });

QString meetingRecordingFileName(qint64 roomId, qint64 recordingId)
{
    return QStringLiteral("meeting_%1_%2.zip").arg(roomId).arg(recordingId);
}

QCoro::Task<std::optional<QString>> meetingSaveRecording(state::ProviderContainer &container, qint64 roomId,
                                                         qint64 recordingId, std::shared_ptr<network::CancelToken> cancel)
{
    const QString folder = container.read(meetingDownloadsFolderProvider);
    // Creates missing parent folders too, and fails before any request is made.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("no downloads folder");
    const QString target = QDir(folder).filePath(meetingRecordingFileName(roomId, recordingId));
    const MeetingRepository meetings = container.read(meetingRepositoryProvider);
    auto downloading = meetings.hostDownloadMeetingRecordingZip(roomId, recordingId, target, std::move(cancel));
    const qint64 written = co_await std::move(downloading);
    // Zero bytes is a normal result, not an error: no path is given and no save is logged.
    if (written == 0)
        co_return std::nullopt;
    log::write(u"meeting_in_call", u"recording_saved", {{QStringLiteral("bytes"), written}});
    co_return target;
}

} // namespace velmora::meeting
