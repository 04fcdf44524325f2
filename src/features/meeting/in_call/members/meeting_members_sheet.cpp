/*
 * Shows a meeting's members in a sheet with a header of host actions and the mic queue, and
 * carries out what is pressed there. State flows one way: _reload fetches the room and the
 * members, showRows turns them into keyed rows with revisions, and the list calls back through
 * createRow and bindRow to build and fill widgets. The timer, some room events and successful
 * actions start a reload, so several can overlap, and sequence numbers keep an older answer from
 * replacing a newer one. An action changes nothing locally; its effect shows after the reload that
 * follows it.
 */
#include "features/meeting/in_call/members/meeting_members_sheet.h"

#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/members/meeting_members_rules.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/navigation/page.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

constexpr qreal kSheetHeight = 0.62;

// The list's rows: what stands above the members (and the spinner while the first reload runs), then
// the members.
enum RowKind { kHeaderRow, kMemberRow };
constexpr qreal kMemberRowEstimate = 48;

// The round initial before a member's name.
class InitialBadge : public QWidget
{
public:
    InitialBadge()
    {
        setFixedSize(36, 36);
    }
    void setInitial(const QString &initial)
    {
        if (initial == m_initial)
            return;
        m_initial = initial;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3A, 0x3A, 0x3E));
        painter.drawEllipse(rect());
        // Text is drawn with the pen, which was switched off to leave the disc without an outline;
        // left off, no letter would appear.
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// One member: the initial, the title over the subtitle, and the host's manage button when offered.
class MemberRowView final : public QWidget
{
public:
    explicit MemberRowView(std::function<void(qint64 userId)> onManage)
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        m_initial = new InitialBadge;
        line->addWidget(m_initial);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = meetingLiveText(QString());
        m_title->setObjectName(u"meetingMemberTitle"_s);
        m_title->setMaxLines(1);
        texts->addWidget(m_title);
        m_subtitle = meetingLiveMuted(QString());
        m_subtitle->setObjectName(u"meetingMemberSubtitle"_s);
        texts->addWidget(m_subtitle);
        line->addLayout(texts, 1);
        m_manage = new design::ThemeButton(design::ButtonVariant::text, QString());
        m_manage->setLeadingIcon(design::Icon::tune);
        m_manage->setColors(Qt::transparent, Qt::white);
        m_manage->setToolTip(l10n::pick(u"管理该成员"_s, u"Manage member"_s));
        line->addWidget(m_manage);
        // The id is read at the click, not when the row is built, because fill can hand the same
        // widget to another member.
        connect(m_manage, &QAbstractButton::clicked, this, [this, onManage = std::move(onManage)] { onManage(m_userId); });
    }

    // Sets everything that differs between members, including what must be taken back, so a widget
    // that showed one member can show another. A new per-member detail has to be set here for both
    // of its cases.
    void fill(const MeetingMemberRow &row, const QString &subtitle, bool manageable)
    {
        m_userId = row.userId;
        setObjectName(u"meetingMember:%1"_s.arg(row.userId));
        m_initial->setInitial(meetingFirstCharLabel(row.displayName(meetingMemberFallbackLabel(row))));
        m_title->setText(meetingMemberTitle(row));
        m_subtitle->setText(subtitle);
        // The name is cleared along with hiding, so that a lookup by name does not find a button
        // for a member who cannot be managed.
        m_manage->setObjectName(manageable ? u"meetingMemberManage:%1"_s.arg(row.userId) : QString());
        m_manage->setVisible(manageable);
    }

private:
    qint64 m_userId = 0;
    InitialBadge *m_initial = nullptr;
    design::StyledLabel *m_title = nullptr;
    design::StyledLabel *m_subtitle = nullptr;
    design::ThemeButton *m_manage = nullptr;
};

void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater keeps the widget alive until control is back in the event loop, since
            // the header can be rebuilt while one of its buttons is still handling a click. Hiding
            // takes it off the screen in the meantime.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The header's buttons: the sheet's outlined buttons, lower than a form's, so that the members below get
// the room.
design::ThemeButton *compactButton(const QString &name, const QString &label)
{
    design::ThemeButton *button = meetingLiveButton(name, label);
    button->setFixedHeight(34);
    return button;
}

// A row of buttons sharing the width.
QWidget *sideBySide(QList<QWidget *> buttons)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget *button : buttons)
        line->addWidget(button, 1);
    return row;
}

} // namespace

// The list is made before the timer, the event listener and the first reload, which all lead to
// showRows and so need it.
MeetingMembersSheet::MeetingMembersSheet(state::ProviderContainer &container, MeetingMembersSheetArgs args,
                                         QWidget *parent)
    : MeetingLiveSheetBox(kSheetHeight, parent)
    , m_container(container)
    , m_args(args)
{
    setObjectName(u"meetingMembersSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    column->addWidget(meetingLiveTitle(l10n::pick(u"参会成员"_s, u"Participants"_s)));
    m_list = new design::VirtualListView(static_cast<design::VirtualListRowFactory *>(this));
    m_list->setObjectName(u"meetingMembersList"_s);
    column->addWidget(m_list, 1);
    auto *close = new design::ThemeButton(design::ButtonVariant::text, l10n::pick(u"关闭"_s, u"Close"_s));
    close->setObjectName(u"meetingMembersClose"_s);
    connect(close, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this); });
    column->addWidget(close);

    m_refreshTimer = async::timeSource().createTimer();
    connect(m_refreshTimer.get(), &async::Timer::timeout, this, [this] { reloadInBackground(); });
    m_refreshTimer->start(kRefreshPeriod);
    m_roomEvents = meetingListenToRoomEvents(m_container, m_args.roomId, [this](const MeetingRoomEvent &event) {
        if (event.kind == MeetingRoomEventKind::members || event.kind == MeetingRoomEventKind::room
            || event.kind == MeetingRoomEventKind::reopened)
            reloadInBackground();
    });
    showRows();
    reloadInBackground();
}

// As a child widget the list would otherwise be deleted by QWidget's destructor, after the members
// and the overrides of this class are gone.
MeetingMembersSheet::~MeetingMembersSheet()
{
    delete m_list; // before the row factory it uses
}

MeetingRepository MeetingMembersSheet::repository() const
{
    return m_container.read(meetingRepositoryProvider);
}

void MeetingMembersSheet::reloadInBackground()
{
    async::fireAndForget(_reload(), "meeting_in_call");
}

// Fetches the room for its presenter and the snapshot for the rest, and assigns nothing until both
// are in, so a failure of either leaves the previous rows in place beside the error text.
QCoro::Task<> MeetingMembersSheet::_reload()
{
    const auto self = navigation::ownerGuard(this);
    // m_reloadSeq numbers the starts and m_appliedReloadSeq holds the newest one shown. If reload
    // 5 ends before reload 4, the applied number is 5 and 4 is dropped because 4 < 5; if 4 ends
    // first, it is shown and 5 then replaces it.
    const quint64 seq = ++m_reloadSeq;
    // Copied before the first wait, so that nothing of the sheet is read while it may already be
    // gone.
    const MeetingRepository meetings = repository();
    const qint64 roomId = m_args.roomId;
    try {
        auto gettingRoom = meetings.getRoom(roomId);
        const MeetingRoom room = co_await std::move(gettingRoom);
        auto listing = meetings.listMeetingMembers(roomId);
        MeetingMembersSnapshot snapshot = co_await std::move(listing);
        // The guard comes first: the sheet may have been destroyed during either wait, and then
        // its members cannot be read.
        if (!self || seq < m_appliedReloadSeq)
            co_return;
        m_appliedReloadSeq = seq;
        m_rows = std::move(snapshot.members);
        m_presentingUserId = room.presentingUserId;
        m_micQueueEnabled = snapshot.micQueueEnabled;
        m_floorUserId = snapshot.floorUserId;
        m_micQueue = std::move(snapshot.micQueue);
        m_loading = false;
        m_errorText.reset();
    } catch (...) {
        if (!self || seq < m_appliedReloadSeq)
            co_return;
        m_appliedReloadSeq = seq;
        m_loading = false;
        m_errorText = kit::shownFailureText(std::current_exception());
    }
    showRows();
}

// The rows as the list compares them: a member's revision covers everything its row shows, so a reload
// fills again only the rows of members that changed; the first row's covers what stands in it.
void MeetingMembersSheet::showRows()
{
    m_speakRanks = meetingSpeakQueueRanks(m_rows);
    m_rowOfUser.clear();
    m_rowOfUser.reserve(m_rows.size());
    const bool anyHand = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const MeetingMemberRow &row) { return row.handRaised; });
    // The hash runs from entry to entry, so a change of order changes it too. The shown name is
    // part of it because a queue entry must be drawn again when its member is renamed.
    size_t queueHash = 0;
    for (const MeetingMicQueueEntry &entry : std::as_const(m_micQueue))
        queueHash = qHashMulti(queueHash, entry.userId, entry.position,
                               meetingMicUserName(m_rows, entry.userId, m_args.viewerUserId));
    QList<design::VirtualListRow> rows;
    rows.reserve(m_rows.size() + 2);
    // Each value that buildHeader takes from the loaded state has to be in this revision, or the
    // header would keep its old look after a change. The error counts twice, as text and as
    // present or not, so that an empty text differs from no error.
    rows.append({u"header"_s, kHeaderRow,
                 qHashMulti(0, m_rows.size(), m_micQueueEnabled, m_floorUserId,
                            m_floorUserId > 0 ? meetingMicUserName(m_rows, m_floorUserId, m_args.viewerUserId) : QString(),
                            queueHash, anyHand, m_errorText.value_or(QString()), m_errorText.has_value(),
                            m_loading && m_rows.isEmpty()),
                 160});
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const MeetingMemberRow &row = m_rows.at(i);
        if (m_rowOfUser.contains(row.userId))
            continue; // one row per member, whatever the answer repeats
        // Maps to the place in m_rows, not to the list's row number: the header and skipped
        // repeats make the two differ.
        m_rowOfUser.insert(row.userId, int(i));
        // The rank is included because it can change while the member's own fields do not: when
        // the first of three hands goes down, rank 3 becomes 2. No rank counts as 0, which is free
        // since ranks start at 1. Of the presenter just the match goes in, so a new presenter
        // refills the old and the new one's rows and not the others.
        rows.append({u"member:"_s + QString::number(row.userId), kMemberRow,
                     qHashMulti(0, row.role, row.loginId, row.fullName, row.handRaised, m_speakRanks.at(i).value_or(0),
                                row.micMutedByHost, row.camMutedByHost, row.chatMutedByHost, row.isSelf,
                                m_presentingUserId == row.userId),
                     kMemberRowEstimate});
    }
    m_list->setRows(std::move(rows));
}

// Builds empty widgets, which bindRow fills. A member's button passes a user id rather than a row,
// because the rows can be replaced between building and clicking.
QWidget *MeetingMembersSheet::createRow(int kind)
{
    if (kind == kMemberRow)
        return new MemberRowView([this](qint64 userId) { manage(userId); });
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(6);
    return header;
}

void MeetingMembersSheet::bindRow(QWidget *widget, int index)
{
    if (m_list->row(index).kind == kHeaderRow) {
        buildHeader(static_cast<QVBoxLayout *>(widget->layout()));
        return;
    }
    // The prefix "member:" is 7 characters long, so "member:42" leaves "42"; the prefix in
    // showRows and this number have to change together. An id that is no longer known gives -1 and
    // leaves the widget as it is.
    const int at = m_rowOfUser.value(m_list->row(index).key.mid(7).toLongLong(), -1);
    if (at < 0)
        return;
    const MeetingMemberRow &row = m_rows.at(at);
    static_cast<MemberRowView *>(widget)->fill(row, meetingMemberSubtitle(row, m_speakRanks.at(at), m_presentingUserId),
                                               meetingMemberManageable(m_args.viewerIsHost, row));
}

// Throws the old header away and builds it anew, so none of its widgets may be kept elsewhere.
void MeetingMembersSheet::buildHeader(QVBoxLayout *column)
{
    clear(column);
    // The count waits for the first list: before it, an empty list would read as nobody in the room.
    const bool firstLoad = m_loading && m_rows.isEmpty();
    if (!firstLoad) {
        auto *count = meetingLiveMuted(l10n::pick(u"当前 %1 人在房间内"_s, u"%1 in this room"_s).arg(m_rows.size()));
        count->setObjectName(u"meetingMembersCount"_s);
        column->addWidget(count);
    }
    if (QWidget *queue = buildMicQueueSection())
        column->addWidget(queue);
    if (std::any_of(m_rows.cbegin(), m_rows.cend(), [](const MeetingMemberRow &row) { return row.handRaised; })) {
        auto *hint = meetingLiveMuted(l10n::pick(u"举手成员按举手时间排在上方，数字为发言顺序；主持人可按序解除静音。"_s,
                                                 u"Raised hands appear first in time order; the number is your place in line. The host can unmute in that order."_s));
        hint->setObjectName(u"meetingMembersHandHint"_s);
        column->addWidget(hint);
    }
    if (m_errorText) {
        auto *error = meetingLiveError(*m_errorText);
        error->setObjectName(u"meetingMembersError"_s);
        column->addWidget(error);
    }
    if (m_args.viewerIsHost)
        column->addWidget(buildHostActions());
    if (firstLoad) {
        auto *spinner = new design::Spinner;
        spinner->setObjectName(u"meetingMembersLoading"_s);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
}

// Mute, stop video and chat mute walk over the guests one call at a time and are off while no rows
// are loaded, as there is nobody to reach. Lowering the hands is one call for the whole room, so
// it does not depend on the rows and stays enabled.
QWidget *MeetingMembersSheet::buildHostActions()
{
    auto *box = new QWidget;
    auto *wrap = new design::WrapLayout(box, 8, 8);
    const bool anyone = !m_rows.isEmpty();
    const auto add = [&](const QString &name, const QString &label, bool enabled, std::function<void()> run) {
        design::ThemeButton *button = compactButton(name, label);
        button->setEnabled(enabled);
        connect(button, &QAbstractButton::clicked, this, std::move(run));
        wrap->addWidget(button);
    };
    add(u"meetingMembersMuteAll"_s, l10n::pick(u"全体静音（嘉宾）"_s, u"Mute all guests"_s), anyone, [this] {
        async::fireAndForget(runForAllGuests([](const MeetingRepository &meetings, qint64 roomId, qint64 userId) {
            return meetings.hostSetMemberMicMuted(roomId, userId, true);
        }, l10n::pick(u"已向嘉宾发送静音状态"_s, u"Mute state sent to guests"_s)), "meeting_in_call");
    });
    add(u"meetingMembersStopAllVideo"_s, l10n::pick(u"全体停止视频（嘉宾）"_s, u"Stop all guest video"_s), anyone, [this] {
        async::fireAndForget(runForAllGuests([](const MeetingRepository &meetings, qint64 roomId, qint64 userId) {
            MeetingMemberPatch patch;
            patch.camMutedByHost = true;
            return meetings.hostPatchMeetingMember(roomId, userId, patch);
        }, l10n::pick(u"已向嘉宾发送停止视频"_s, u"Stop-video sent to guests"_s)), "meeting_in_call");
    });
    add(u"meetingMembersMuteAllChat"_s, l10n::pick(u"全体禁言（嘉宾）"_s, u"Mute all guest chat"_s), anyone, [this] {
        async::fireAndForget(runForAllGuests([](const MeetingRepository &meetings, qint64 roomId, qint64 userId) {
            MeetingMemberPatch patch;
            patch.chatMutedByHost = true;
            return meetings.hostPatchMeetingMember(roomId, userId, patch);
        }, l10n::pick(u"已向嘉宾发送禁言"_s, u"Chat mute sent to guests"_s)), "meeting_in_call");
    });
    add(u"meetingMembersLowerAllHands"_s, l10n::pick(u"放下全员举手"_s, u"Lower all raised hands"_s), true, [this] {
        const qint64 roomId = m_args.roomId;
        act([roomId](const MeetingRepository &meetings) { return meetings.hostClearRaisedHands(roomId); },
            l10n::pick(u"已清除举手"_s, u"Raised hands cleared"_s));
    });
    return box;
}

// The host gets the section in any case, to be able to switch the queue on; a guest gets it while
// the queue is on. With the queue off the host's section ends after the heading, and with it on
// the floor, the buttons for the viewer's role and the entries follow.
QWidget *MeetingMembersSheet::buildMicQueueSection()
{
    if (!m_args.viewerIsHost && !m_micQueueEnabled)
        return nullptr;
    const qint64 roomId = m_args.roomId;
    auto *section = new QWidget;
    section->setObjectName(u"meetingMicQueue"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto button = [&](const QString &name, const QString &label, bool enabled, Call call) {
        design::ThemeButton *made = compactButton(name, label);
        made->setEnabled(enabled);
        connect(made, &QAbstractButton::clicked, this, [this, call = std::move(call)] { act(call); });
        return made;
    };
    // The heading, with the host's two mode buttons on its line when they fit.
    auto *headingRow = new QWidget;
    auto *heading = new design::WrapLayout(headingRow, 8, 6);
    heading->addWidget(meetingLiveText(l10n::pick(u"麦序"_s, u"Mic queue"_s)));
    if (m_args.viewerIsHost) {
        heading->addWidget(button(u"meetingMicQueueEnable"_s, l10n::pick(u"开启麦序"_s, u"Enable mic queue"_s),
                                  !m_micQueueEnabled,
                                  [roomId](const MeetingRepository &m) { return m.hostSetMicQueueMode(roomId, true); }));
        heading->addWidget(button(u"meetingMicQueueDisable"_s, l10n::pick(u"关闭麦序"_s, u"Disable mic queue"_s),
                                  m_micQueueEnabled,
                                  [roomId](const MeetingRepository &m) { return m.hostSetMicQueueMode(roomId, false); }));
    }
    column->addWidget(headingRow);
    if (!m_micQueueEnabled)
        return section;
    auto *floor = meetingLiveMuted(
        m_floorUserId > 0 ? l10n::pick(u"当前持麦：%1"_s, u"On mic: %1"_s)
                                .arg(meetingMicUserName(m_rows, m_floorUserId, m_args.viewerUserId))
                          : l10n::pick(u"当前无人持麦"_s, u"No one on mic"_s));
    floor->setObjectName(u"meetingMicQueueFloor"_s);
    column->addWidget(floor);
    if (m_args.viewerIsHost) {
        column->addWidget(sideBySide(
            {button(u"meetingMicQueueNext"_s, l10n::pick(u"下一位"_s, u"Next speaker"_s), true,
                    [roomId](const MeetingRepository &m) { return m.hostMicQueueNext(roomId); }),
             button(u"meetingMicQueueClear"_s, l10n::pick(u"清空队列"_s, u"Clear queue"_s), true,
                    [roomId](const MeetingRepository &m) { return m.hostClearMicQueue(roomId); })}));
    } else {
        const bool inQueue = meetingSelfInMicQueue(m_micQueue, m_args.viewerUserId);
        column->addWidget(sideBySide(
            {button(u"meetingMicQueueJoin"_s, l10n::pick(u"抱麦排队"_s, u"Join queue"_s), !inQueue,
                    [roomId](const MeetingRepository &m) { return m.joinMicQueue(roomId); }),
             button(u"meetingMicQueueLeave"_s, l10n::pick(u"离开队列"_s, u"Leave queue"_s), inQueue,
                    [roomId](const MeetingRepository &m) { return m.leaveMicQueue(roomId); })}));
    }
    for (qsizetype i = 0; i < m_micQueue.size(); ++i) {
        const MeetingMicQueueEntry entry = m_micQueue[i];
        auto *row = new QWidget;
        row->setObjectName(u"meetingMicQueueEntry:%1"_s.arg(entry.userId));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // The name is inserted last, so that a percent sign with a digit in a name is not taken
        // for a place marker. The number is the entry's own position, while the arrows below go by
        // the index in the list.
        line->addWidget(meetingLiveText(u"%1. %2"_s.arg(entry.position)
                                            .arg(meetingMicUserName(m_rows, entry.userId, m_args.viewerUserId))),
                        1);
        if (m_args.viewerIsHost) {
            const auto icon = [&](const QString &name, const QString &glyph, const QString &tip, bool enabled) {
                auto *made = new design::ThemeButton(design::ButtonVariant::text, glyph);
                made->setObjectName(name.arg(entry.userId));
                made->setToolTip(tip);
                made->setEnabled(enabled);
                line->addWidget(made);
                return made;
            };
            // With three entries the first has i = 0 and cannot go up, and the last has i = 2,
            // where 3 < 3 fails, and cannot go down.
            QAbstractButton *up = icon(u"meetingMicQueueUp:%1"_s, u"▲"_s, l10n::pick(u"上移"_s, u"Move up"_s), i > 0);
            QAbstractButton *down = icon(u"meetingMicQueueDown:%1"_s, u"▼"_s, l10n::pick(u"下移"_s, u"Move down"_s),
                                         i + 1 < m_micQueue.size());
            auto *remove = static_cast<design::ThemeButton *>(
                icon(u"meetingMicQueueRemove:%1"_s, u"✕"_s, l10n::pick(u"移出"_s, u"Remove"_s), true));
            remove->setColors(Qt::transparent, QColor(0xFF, 0x6B, 0x6B));
            // The handlers keep the user id and not the index, which may belong to someone else by
            // the time of the click.
            const qint64 userId = entry.userId;
            connect(up, &QAbstractButton::clicked, this, [this, userId] { _hostReorderMicMove(userId, -1); });
            connect(down, &QAbstractButton::clicked, this, [this, userId] { _hostReorderMicMove(userId, +1); });
            connect(remove, &QAbstractButton::clicked, this, [this, roomId, userId] {
                act([roomId, userId](const MeetingRepository &m) { return m.hostRemoveMicQueueMember(roomId, userId); });
            });
        }
        column->addWidget(row);
    }
    return section;
}

// Looks the member up at the time of the click; one who has left the rows in the meantime opens no
// menu. openMemberMenu takes the row by value, because a reload may replace m_rows while the menu
// is open.
void MeetingMembersSheet::manage(qint64 userId)
{
    const int at = m_rowOfUser.value(userId, -1);
    if (at >= 0)
        async::fireAndForget(openMemberMenu(m_rows.at(at)), "meeting_in_call");
}

QCoro::Task<> MeetingMembersSheet::openMemberMenu(MeetingMemberRow row)
{
    const auto self = navigation::ownerGuard(this);
    const QList<MeetingMemberMenuItem> items = meetingMemberMenu(row);
    QList<kit::SheetEntry> entries;
    for (const MeetingMemberMenuItem &item : items)
        entries.append({.tile = {.title = item.label}});
    auto choosing = kit::showActionSheet(this, entries, std::nullopt, row.displayName(meetingMemberFallbackLabel(row)));
    const int picked = co_await std::move(choosing);
    if (!self || picked < 0 || picked >= items.size())
        co_return;
    // Only the host acts on another member.
    if (!m_args.viewerIsHost || row.userId == m_args.viewerUserId)
        co_return;
    const qint64 roomId = m_args.roomId;
    const qint64 userId = row.userId;
    MeetingMemberPatch patch;
    // The new state is the opposite of the row as it was when the menu opened, which is what its
    // labels were made from: a row with micMutedByHost set read "Unmute" and sends muted = false,
    // even if a reload has changed the member since.
    switch (items[picked].action) {
    case MeetingMemberAction::toggleMic:
        act([roomId, userId, muted = !row.micMutedByHost](const MeetingRepository &m) {
            return m.hostSetMemberMicMuted(roomId, userId, muted);
        });
        co_return;
    case MeetingMemberAction::toggleCam:
        patch.camMutedByHost = !row.camMutedByHost;
        break;
    case MeetingMemberAction::toggleChat:
        patch.chatMutedByHost = !row.chatMutedByHost;
        break;
    case MeetingMemberAction::lowerHand:
        patch.handRaised = false;
        act([roomId, userId, patch](const MeetingRepository &m) { return m.hostPatchMeetingMember(roomId, userId, patch); },
            l10n::pick(u"已放下"_s, u"Hand lowered"_s));
        co_return;
    }
    // Reached by the camera and chat cases, whose patch holds the one field set above.
    act([roomId, userId, patch](const MeetingRepository &m) { return m.hostPatchMeetingMember(roomId, userId, patch); });
}

void MeetingMembersSheet::act(Call call, QString notice)
{
    async::fireAndForget(runAction(std::move(call), std::move(notice)), "meeting_in_call");
}

// Runs one repository call, then shows the notice if there is one and reloads. A failure is shown
// instead and ends the action without a reload, so the rows stay as they were. The call is a
// parameter of the coroutine and so lives until the end of the wait, together with what it
// captured.
QCoro::Task<> MeetingMembersSheet::runAction(Call call, QString notice)
{
    const auto self = navigation::ownerGuard(this);
    try {
        auto running = call(repository());
        co_await std::move(running);
    } catch (...) {
        if (self)
            kit::showNotice(self.get(), kit::shownFailureText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    if (!notice.isEmpty())
        kit::showNotice(self.get(), notice);
    co_await _reload();
}

// Calls for one guest after another and goes on after a failure, which is only counted: with 5
// guests and 2 failures the notice ends in "（2 人未生效）". The targets are fixed at the start, so a
// guest who joins during the walk is not reached.
QCoro::Task<> MeetingMembersSheet::runForAllGuests(GuestCall call, QString sent)
{
    const auto self = navigation::ownerGuard(this);
    // Everything the walk needs is its own: it goes on when the sheet closes.
    const QList<qint64> targets = meetingAllGuestTargets(m_rows, m_args.viewerUserId);
    const qint64 roomId = m_args.roomId;
    const MeetingRepository meetings = repository();
    int failures = 0;
    for (const qint64 userId : targets) {
        try {
            auto running = call(meetings, roomId, userId);
            co_await std::move(running);
        } catch (...) {
            ++failures;
        }
    }
    // The guard is tested here and not in the loop, which touches nothing of the sheet.
    if (!self)
        co_return;
    kit::showNotice(self.get(), meetingAllGuestNotice(sent, failures));
    co_await _reload();
}

// Sends the whole order of ids instead of a single move, worked out from the queue as last loaded.
// For a user who is gone from it or already at that end nothing is sent. m_micQueue itself stays
// as it is until the reload in runAction.
void MeetingMembersSheet::_hostReorderMicMove(qint64 userId, int direction)
{
    const std::optional<QList<qint64>> order = meetingMicQueueMoved(m_micQueue, userId, direction);
    if (!order)
        return;
    const qint64 roomId = m_args.roomId;
    act([roomId, ids = *order](const MeetingRepository &m) { return m.hostReorderMicQueue(roomId, ids); });
}

// Completes when the sheet is closed, and at once when there is no modal layer. The sheet starts
// without a parent, and showMeetingLiveSheet either hands it to the modal layer or deletes it.
QCoro::Task<> showMeetingMembersSheetLive(QWidget *context, state::ProviderContainer &container,
                                          MeetingMembersSheetArgs args)
{
    auto showing = showMeetingLiveSheet(context, new MeetingMembersSheet(container, args), kSheetHeight);
    co_await std::move(showing);
}

} // namespace velmora::meeting
