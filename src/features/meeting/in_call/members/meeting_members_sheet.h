#pragma once

#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_members_snapshot.h"
#include "features/meeting/in_call/meeting_live_sheet.h"

#include "core/realtime/event_listeners.h"
#include "design_system/components/virtual_list_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace velmora::async {
class Timer;
}
namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingRepository;

// What the members sheet is opened with; the host flag and the viewer stay those of the opening.
struct MeetingMembersSheetArgs
{
    qint64 roomId = 0;
    qint64 viewerUserId = 0; // 0 while the profile is not loaded
    bool viewerIsHost = false;
};

// The in-meeting list of the room's members with the host's per-member menu, the four all-guest actions
// and the mic queue. It reloads the room and the members when it opens, every 45 s, on the room's
// "meeting_members" and "meeting_room" events and after every action that succeeded; reloads are
// numbered, and an answer older than one already applied is dropped. A failed reload keeps the last
// lists on screen under the failure's text.
//
// Everything scrolls as one virtual list: the count, the mic queue, the hint, the failure and the host's
// actions stand in its first row, then one row per member. Only the rows in view have widgets, and a
// reload fills again only the rows whose member changed. The all-guest actions walk every guest even
// when the sheet closes meanwhile; only their notice and the reload after them need the sheet.
class MeetingMembersSheet : public MeetingLiveSheetBox, private design::VirtualListRowFactory
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshPeriod{45000};

    MeetingMembersSheet(state::ProviderContainer &container, MeetingMembersSheetArgs args, QWidget *parent = nullptr);
    ~MeetingMembersSheet() override;

    // Reads the room and its members again, in the background (the 45 s refresh, the room's events and
    // the host's actions do too); an answer older than one shown is dropped.
    void reloadInBackground();
    // The host's menu on one member (an action sheet above this one).
    QCoro::Task<> openMemberMenu(MeetingMemberRow row);

private:
    using Call = std::function<QCoro::Task<>(const MeetingRepository &)>;
    using GuestCall = std::function<QCoro::Task<>(const MeetingRepository &, qint64 roomId, qint64 userId)>;

    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;
    void showRows();
    void buildHeader(QVBoxLayout *column);
    QWidget *buildMicQueueSection();
    QWidget *buildHostActions();
    void manage(qint64 userId);
    QCoro::Task<> _reload();
    // Runs one service call; on success shows `notice` (when not empty) and reloads, on failure shows
    // the failure's text.
    void act(Call call, QString notice = {});
    QCoro::Task<> runAction(Call call, QString notice);
    // One of the all-guest actions: every guest in turn, failures only counted.
    QCoro::Task<> runForAllGuests(GuestCall call, QString sent);
    void _hostReorderMicMove(qint64 userId, int direction);
    MeetingRepository repository() const;

    state::ProviderContainer &m_container;
    const MeetingMembersSheetArgs m_args;

    QList<MeetingMemberRow> m_rows;
    QList<std::optional<int>> m_speakRanks; // per row
    QHash<qint64, int> m_rowOfUser;
    qint64 m_presentingUserId = 0;
    bool m_micQueueEnabled = false;
    qint64 m_floorUserId = 0;
    QList<MeetingMicQueueEntry> m_micQueue;
    std::optional<QString> m_errorText;
    bool m_loading = true;
    quint64 m_reloadSeq = 0;
    quint64 m_appliedReloadSeq = 0;

    design::VirtualListView *m_list = nullptr;
    std::unique_ptr<async::Timer> m_refreshTimer;
    realtime::Registration m_roomEvents;
};

// Opens the members sheet above `context` and completes when it closes.
QCoro::Task<> showMeetingMembersSheetLive(QWidget *context, state::ProviderContainer &container,
                                          MeetingMembersSheetArgs args);

} // namespace velmora::meeting
