#pragma once

#include "features/meeting/data/meeting_recording_summary.h"
#include "features/meeting/in_call/meeting_live_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace velmora::design {
class PullToRefresh;
}
namespace velmora::network {
class CancelToken;
}
namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

// A recording's start as the list shows it: the epoch seconds in local time, "yyyy-MM-dd HH:mm:ss.zzz".
QString meetingRecordingStartText(qint64 startedAtSeconds);

// The room's cloud recordings, listed when the list is made: a spinner until the first answer, the
// failure's text or "no recordings" with a retry, or the rows (pulled down to list again, the rows staying
// until the new answer) with a download on each completed one. A download still running when the list
// goes (its sheet closed) stops and saves nothing.
class MeetingHostRecordingsList : public QWidget
{
    Q_OBJECT
public:
    MeetingHostRecordingsList(state::ProviderContainer &container, qint64 roomId, QWidget *parent = nullptr);
    ~MeetingHostRecordingsList() override;

    const QList<MeetingRecordingSummary> &rows() const { return m_rows; }
    const std::optional<QString> &failure() const { return m_failure; }
    bool listing() const { return m_listing; }

    // Saves the recording into the downloads folder and says how that went.
    QCoro::Task<> download(qint64 recordingId);

private:
    QCoro::Task<> _reload();
    void show();

    state::ProviderContainer &m_container;
    const qint64 m_roomId;
    QList<MeetingRecordingSummary> m_rows;
    std::optional<QString> m_failure;
    bool m_listing = false;
    bool m_answered = false;
    quint64 m_listSeq = 0;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_current = nullptr;
    QList<std::shared_ptr<network::CancelToken>> m_downloads; // under way
};

// Opens the recording history above `context`; completes when it closes.
QCoro::Task<> showMeetingHostRecordingsSheet(QWidget *context, state::ProviderContainer &container, qint64 roomId);

} // namespace velmora::meeting
