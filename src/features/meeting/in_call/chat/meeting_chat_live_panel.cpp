/*
 * Shows a room's chat and sends the viewer's messages. Fetched rows and room events both go into
 * the timeline, which reports where each new row went, so that a parallel list of row entries
 * grows at the same index; that list is handed to the view, which calls back to create and bind
 * the row widgets. A send does not insert its own text: it fetches afterwards, and the message
 * appears through the same merge. The coroutines check after a wait that the panel still exists
 * before they touch it.
 */
#include "features/meeting/in_call/chat/meeting_chat_live_panel.h"

#include "features/auth/application/auth_profile.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/meeting_live_sheet.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/navigation/page.h"
#include "design_system/components/outline_field_frame.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

constexpr qreal kRowHeightEstimate = 22;

QString mutedText()
{
    return l10n::pick(u"主持人已禁止你发送聊天"_s, u"The host has disabled chat for you"_s);
}

// A send's client message id: the time in microseconds, "_" and a number below 99999.
QString newClientMessageId()
{
    // For example "1700000000000000_42": the random tail tells apart two ids made in the same
    // microsecond.
    return QString::number(async::timeSource().wallUs()) + u'_'
           + QString::number(QRandomGenerator::global()->bounded(99999));
}

// What a failed send says: the host's chat mute (403 "chat_muted_by_host") in the client's words; another
// failed request its own message, else the text a failure shows anywhere; any other failure the latter.
QString sendFailureText(std::exception_ptr failure)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    // Tested first, as the next branch would show the request's own message instead.
    if (parts.request && parts.request->statusCode() == 403 && parts.serviceMessage == u"chat_muted_by_host"_s)
        return mutedText();
    if (parts.request && !parts.request->message().isEmpty())
        return parts.request->message();
    return kit::shownFailureText(failure);
}

} // namespace

// The widgets come first, because applyMuted, the profile listener (which fires at once) and the
// merges all use them. The closing fetch fills the panel without waiting 45 s for the first timer
// tick.
MeetingChatLivePanel::MeetingChatLivePanel(state::ProviderContainer &container, MeetingChatPanelArgs args,
                                           QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_args(args)
    , m_scope(container)
{
    setObjectName(u"meetingChatPanel"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *title = meetingLiveText(l10n::pick(u"会中聊天"_s, u"In-meeting chat"_s));
    title->setMaxLines(1);
    header->addWidget(title, 1);
    auto *close = new design::ThemeButton(design::ButtonVariant::text, QString());
    close->setLeadingIcon(design::Icon::keyboardArrowDown);
    close->setColors(Qt::transparent, Qt::white);
    close->setToolTip(l10n::pick(u"关闭"_s, u"Close"_s));
    close->setObjectName(u"meetingChatClose"_s);
    connect(close, &QAbstractButton::clicked, this, &MeetingChatLivePanel::closeRequested);
    header->addWidget(close);
    column->addLayout(header);
    auto *note = meetingLiveMuted(l10n::pick(u"仅会议成员可见，消息存于服务器。"_s,
                                             u"Visible to meeting members only; stored on server."_s));
    note->setMaxLines(1);
    column->addWidget(note);
    m_mutedLine = meetingLiveWarning(mutedText());
    m_mutedLine->setObjectName(u"meetingChatMuted"_s);
    column->addWidget(m_mutedLine);

    m_list = new design::VirtualListView(static_cast<design::VirtualListRowFactory *>(this), this);
    m_list->setObjectName(u"meetingChatMessages"_s);
    column->addWidget(m_list, 1);

    auto *inputRow = new QHBoxLayout;
    m_input = new QLineEdit;
    m_input->setObjectName(u"meetingChatInput"_s);
    // The design system's field in its dark scheme, as the panel stands on the dark controls.
    static const design::AppTheme dark = design::AppTheme::dark();
    design::styleFieldEditor(m_input, dark.text.bodyMedium.withColor(dark.colors.onSurface), dark.colors.onSurfaceVariant);
    design::FieldLook look = design::FieldLook::fromTheme(dark);
    look.padding = QMargins(12, 8, 12, 8);
    auto *field = new design::OutlineFieldFrame(m_input, look);
    field->setObjectName(u"meetingChatField"_s);
    inputRow->addWidget(field, 1);
    m_send = new design::ThemeButton(design::ButtonVariant::filled, l10n::pick(u"发送"_s, u"Send"_s));
    m_send->setObjectName(u"meetingChatSend"_s);
    // Its own light text, which greys out to a light grey that still reads on the dark sheet while chat is
    // muted (the theme's would be dark on dark).
    const design::ColorScheme &colors = design::currentTheme().colors;
    m_send->setColors(colors.primary, colors.onPrimary);
    inputRow->addWidget(m_send);
    column->addLayout(inputRow);
    // The button and the Return key share one coroutine, which does its own checks for empty text,
    // a running send and the mute.
    connect(m_send, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_send(), "meeting_in_call"); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { async::fireAndForget(_send(), "meeting_in_call"); });
    applyMuted();

    m_pollTimer = async::timeSource().createTimer();
    connect(m_pollTimer.get(), &async::Timer::timeout, this, [this] { pollInBackground(); });
    m_pollTimer->start(kPollPeriod);
    m_roomEvents = meetingListenToRoomEvents(m_container, m_args.roomId,
                                             [this](const MeetingRoomEvent &event) { handleRoomEvent(event); });
    m_scope.listen(
        auth::authProfileProvider,
        [this](const auto &profile) {
            const auto *user = profile.valueOrNull();
            // Both the loaded value and the user inside it can be absent; either case gives 0,
            // which bindRow never takes for the viewer.
            const qint64 viewer = user && *user ? (*user)->id : 0;
            if (viewer == m_viewerUserId)
                return;
            m_viewerUserId = viewer;
            // A row entry does not contain the viewer's id, so the raised revision is the only
            // difference between the old entries and the new ones.
            for (design::VirtualListRow &row : m_listRows)
                ++row.revision; // "我" / "You" moves to other rows
            showRows();
        },
        {.fireImmediately = true});
    pollInBackground();
}

MeetingChatLivePanel::~MeetingChatLivePanel()
{
    // Left to QWidget's destructor as an ordinary child, the list would go only after this class's
    // members and its factory base are gone.
    delete m_list; // before the row factory it uses
}

void MeetingChatLivePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kMeetingSheetBackground));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// The same value again does nothing. A mute that arrives during a send does not stop that send,
// only the ones after it.
void MeetingChatLivePanel::setChatMuted(bool muted)
{
    if (m_chatMuted == muted)
        return;
    m_chatMuted = muted;
    applyMuted();
}

// Brings the widgets in line with both m_chatMuted and m_sending, so it has to run after a change
// of either. The input stays editable during a send.
void MeetingChatLivePanel::applyMuted()
{
    m_mutedLine->setVisible(m_chatMuted);
    m_input->setReadOnly(m_chatMuted);
    m_input->setPlaceholderText(m_chatMuted ? mutedText() : l10n::pick(u"输入消息…"_s, u"Type a message…"_s));
    // A message on its way: the button stays, with a progress ring in place of its label.
    m_send->setBusy(m_sending);
    m_send->setEnabled(!m_chatMuted);
}

void MeetingChatLivePanel::pollInBackground()
{
    async::fireAndForget(_poll(), "meeting_in_call");
}

// Fetches what follows the timeline's cursor. Fetches may overlap, since the timer, a reopened
// socket and a send each start one; that does no harm, because the timeline skips ids it holds and
// its cursor never goes back. If two replies both bring 41 and 42, the second adds nothing.
QCoro::Task<> MeetingChatLivePanel::_poll()
{
    // Taken before the wait: the panel can be destroyed while the request is out, and its members
    // must not be used after that.
    const auto self = navigation::ownerGuard(this);
    QList<MeetingChatMessageRow> fetched;
    try {
        const MeetingRepository meetings = m_container.read(meetingRepositoryProvider);
        auto listing = meetings.listMeetingChatMessages(m_args.roomId, m_timeline.lastSeenId());
        fetched = co_await std::move(listing);
    } catch (...) {
        co_return; // a failed fetch changes nothing; the next one asks again
    }
    if (!self || fetched.isEmpty())
        co_return;
    // rowAdded has to run inside the merge, right after each insertion, because it reads the row
    // back by index. With 7 and then 5 fetched into an empty timeline both report index 0; handled
    // afterwards, both calls would read row 5. The view gets the whole batch once, at the end.
    if (m_timeline.mergeFetched(fetched, [this](qsizetype at) { rowAdded(at); }))
        showRows();
}

void MeetingChatLivePanel::handleRoomEvent(const MeetingRoomEvent &event)
{
    // Messages sent while the socket was away: from the cursor on.
    if (event.kind == MeetingRoomEventKind::reopened)
        pollInBackground();
    else
        _mergeWsChat(event);
}

// Lets through only chat events with an object under "message". The cursor does not move here, so
// a later fetch may bring the same message again, and the timeline then drops it by its id.
void MeetingChatLivePanel::_mergeWsChat(const MeetingRoomEvent &event)
{
    if (event.kind != MeetingRoomEventKind::chat || !event.data.value(u"message"_s).isObject())
        return;
    MeetingChatMessageRow row;
    try {
        row = MeetingChatMessageRow::fromJson(event.data.value(u"message"_s).toObject());
    } catch (const std::exception &) {
        return; // a malformed message is ignored
    }
    const qsizetype at = m_timeline.mergeEvent(row);
    if (at < 0)
        return;
    rowAdded(at);
    showRows();
}

// Keeps m_listRows in step with the timeline: entry i describes message i, which bindRow relies
// on. The message id serves as the key, as the timeline holds it at most once.
void MeetingChatLivePanel::rowAdded(qsizetype index)
{
    const MeetingChatMessageRow &row = m_timeline.rows()[index];
    m_listRows.insert(index, {QString::number(row.id), 0, 0, kRowHeightEstimate});
}

void MeetingChatLivePanel::showRows()
{
    m_list->setRows(m_listRows);
}

// All rows are the same kind of label, so the kind is ignored; the text comes from bindRow, whose
// cast relies on this type.
QWidget *MeetingChatLivePanel::createRow(int)
{
    return new design::StyledLabel(QString(), design::currentTheme().text.bodyMedium.withColor(Qt::white));
}

void MeetingChatLivePanel::bindRow(QWidget *widget, int index)
{
    const MeetingChatMessageRow &row = m_timeline.rows()[index];
    // Without the test for 0, a message with user id 0 would read as the viewer's own while no
    // profile is loaded.
    const QString sender = row.userId == m_viewerUserId && m_viewerUserId > 0 ? l10n::pick(u"我"_s, u"You"_s)
                                                                               : row.senderLabel();
    static_cast<design::StyledLabel *>(widget)->setText(sender + u"："_s + row.content);
}

// One send at a time: m_sending is set before the first wait and cleared only after the follow-up
// fetch, so a second Return in between is dropped and its text stays in the field.
QCoro::Task<> MeetingChatLivePanel::_send()
{
    const QString text = m_input->text().trimmed();
    if (text.isEmpty() || m_sending || m_chatMuted)
        co_return;
    const auto self = navigation::ownerGuard(this);
    m_sending = true;
    applyMuted();
    try {
        const MeetingRepository meetings = m_container.read(meetingRepositoryProvider);
        auto sending = meetings.sendMeetingChatMessage(m_args.roomId, newClientMessageId(), text);
        co_await std::move(sending);
        if (self) {
            // What was typed while the message was on its way stays for the next one.
            if (m_input->text().trimmed() == text)
                m_input->clear();
            // A failed fetch is swallowed inside _poll, so it is not reported as a failed send.
            co_await _poll();
        }
    } catch (...) {
        // The input is not cleared on this path, so the text is still there for another try.
        if (self)
            kit::showNotice(self.get(), sendFailureText(std::current_exception()));
    }
    // Tested again, as the panel may have gone during either wait.
    if (!self)
        co_return;
    m_sending = false;
    applyMuted();
}

} // namespace velmora::meeting
