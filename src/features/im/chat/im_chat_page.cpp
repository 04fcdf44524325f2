/*
 * Puts one conversation on screen and ties its widgets to an ImChatSession, which holds the state.
 * Input goes from the composer, the header and the list into the session or its parts; the
 * session's changed() brings it back through paint(), which redraws from the session's view. The
 * constructor makes the session and the voice player first, then the widgets, then the
 * connections, and opens the session last. Actions that wait for a sheet or a service are
 * coroutines started with fireAndForget; they take an owner guard before waiting and test it
 * before they touch the page again. Showing, hiding and window activation feed a separate path,
 * which decides whether the conversation counts as being read.
 */
#include "features/im/chat/im_chat_page.h"

#include "features/im/chat/composer_input_rules.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/chat/im_chat_message_actions.h"
#include "features/im/chat/im_chat_rows.h"
#include "features/im/chat/im_chat_row_taps.h"
#include "features/im/chat/im_chat_session.h"
#include "features/im/chat/im_chat_voice_hold.h"
#include "features/im/chat/im_voice_hold_overlay.h"
#include "features/im/chat/im_emoji_sheet.h"
#include "features/im/chat/im_meeting_invite_hook.h"
#include "features/im/chat/im_mention_picker_sheet.h"
#include "features/im/chat/im_voice_playback.h"
#include "features/im/widgets/im_chat_list_view.h"

#include "features/im/application/im_conversations_notifier.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/navigator.h"
#include "core/navigation/page.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/deferral.h"
#include "screen_kit/load_error_view.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace velmora::im {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Opaque: QColor made from a plain QRgb value ignores the alpha byte.
const QColor kMessageAreaBackground(0xFFF7F8FA);
constexpr auto kSendScrollDuration = 280ms;

// The message area's light grey ground.
class MessageArea : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kMessageAreaBackground);
    }
};

} // namespace

ImChatPage::ImChatPage(state::ProviderContainer &container, QString conversationIdText, QString title,
                       std::optional<qint64> anchor, QWidget *parent)
    : Page(container, parent)
    , m_session(new ImChatSession(container, std::move(conversationIdText), std::move(title), anchor, this))
    , m_voice(new ImVoicePlayback(container, this))
{
    setObjectName(QStringLiteral("ImChatPage"));

    // The navigator is looked up at the moment of the click, and a page that sits in none simply
    // ignores the back button.
    m_header = new ImChatHeader(
        [this] {
            if (auto *navigator = navigation::Navigator::of(this))
                navigator->pop();
        },
        [this] { async::fireAndForget(openConversationMenu(), "im_chat"); });
    // Ctrl+F anywhere in the chat searches its history.
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Fires only while the page or one of its children has the focus. The default context is the
    // whole window, where a second chat page with the same key would make the shortcut ambiguous.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &ImChatPage::openSearch);

    m_body = new MessageArea;
    // One of the two children shows at a time, the list or the load error; paint() chooses which.
    // isShowingLoadError() and paint() cast the layout of m_body back to this type, so it has to
    // stay a QStackedLayout.
    auto *stack = new QStackedLayout(m_body);
    m_list = new ImChatListView;
    m_list->setObjectName(QStringLiteral("imChatMessageList"));
    m_list->list()->setPadding(16, 12);
    m_list->list()->setRefreshAction([this]() { return onRefreshImMessages(); });
    stack->addWidget(m_list);
    connect(m_list, &ImChatListView::rowActionsRequested, this, [this](const QString &key) { showRowActions(key); });
    // rowTapped has a second receiver, openRow(), connected further down. Both run on a tap, in
    // the order they were connected, so a group call's card passes through here and then through
    // openRow() as well. The type is compared in lower case, and an entry without a type starts no
    // call.
    connect(m_list, &ImChatListView::rowTapped, this, [this](const QString &key) {
        const std::optional<ImChatEntry> line = entryOfKey(key);
        if (line && line->contentType.value_or(QString()).toLower() == QLatin1String("group_call"))
            async::fireAndForget(joinGroupCall(line->body.value_or(QString())), "im_chat");
    });
    m_loadError = new kit::LoadErrorView(QStringLiteral("消息加载失败"), QStringLiteral("请检查网络后下拉刷新或点击重试"),
                                      QStringLiteral("imChatReloadButton"), [this]() { return onRefreshImMessages(); });
    m_loadError->setObjectName(QStringLiteral("imChatLoadError"));
    stack->addWidget(m_loadError);
    stack->setCurrentWidget(m_list);

    ImChatComposer::Callbacks callbacks;
    callbacks.onSend = [this] { send(); };
    callbacks.onCancelQuote = [this] { setReplyDraft(std::nullopt); };
    callbacks.onEmoji = [this] { async::fireAndForget(openEmojiPicker(), "im_chat"); };
    callbacks.onEdited = [this] {
        // Typing and caret moves alike: a caret right after a mention's "@" opens the member picker.
        const auto [start, end] = m_composer->selection();
        if (isVisible() && m_session->draft()->wantsMentionPicker(m_composer->text(), start, end))
            async::fireAndForget(openMentionPicker(), "im_chat");
    };
    callbacks.onAttach = [this] { async::fireAndForget(_openAttachmentSheet(), "im_chat"); };
    callbacks.onVoicePressed = [this] { m_session->uploads()->voiceHold()->press(); };
    callbacks.onVoiceReleased = [this] { m_session->uploads()->voiceHold()->release(); };
    m_composer = new ImChatComposer(std::move(callbacks));

    // A large upload under way: its name beside a spinner, above the composer.
    m_uploadStrip = new QWidget;
    m_uploadStrip->setObjectName(QStringLiteral("imUploadProgress"));
    auto *uploadRow = new QHBoxLayout(m_uploadStrip);
    uploadRow->setContentsMargins(16, 6, 16, 6);
    uploadRow->setSpacing(8);
    uploadRow->addWidget(new design::Spinner);
    auto *uploadLabel = new design::StyledLabel(QString(), design::currentTheme().text.bodySmall);
    uploadLabel->setMaxLines(1);
    uploadRow->addWidget(uploadLabel, 1);
    m_uploadStrip->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_uploadStrip);
    layout->addWidget(m_composer);
    // Kept out of the layout, so placeVoiceOverlay() has to give it its geometry. Made after the
    // other children, it is stacked above them.
    m_voiceOverlay = new ImVoiceHoldOverlay(this);

    connect(m_list, &ImChatListView::rowTapped, this, &ImChatPage::openRow);
    connect(m_list, &ImChatListView::joinMeetingTapped, this, &ImChatPage::joinMeeting);
    // The list can ask for a tile's state while the page's children are being deleted, when the
    // player may already be gone. The QPointer is then null and a default state is returned.
    m_list->setAudioStateSource([voice = QPointer<ImVoicePlayback>(m_voice)](const QString &key) {
        return voice ? voice->tileState(key) : ImAudioTileState();
    });
    connect(m_voice, &ImVoicePlayback::tileChanged, m_list, &ImChatListView::refreshAudioTile);
    connect(m_voice, &ImVoicePlayback::failed, this, [this](const QString &text) {
        if (navigation::ownerGuard(this))
            kit::showPlainNotice(this, text);
    });
    connect(m_session, &ImChatSession::changed, this, &ImChatPage::paint);
    connect(m_session->timeline()->outbox(), &ImChatOutbox::sendFailed, this,
            [this] { kit::showPlainNotice(this, QStringLiteral("发送失败，请重试")); });
    connect(this, &Page::closed, m_session, &ImChatSession::close);
    connect(m_session->uploads()->voiceHold(), &ImChatVoiceHold::phaseChanged, this, &ImChatPage::paintVoiceHold);
    connect(m_session->uploads()->voiceHold(), &ImChatVoiceHold::notice, this, [this](const QString &text) {
        if (isOpen())
            kit::showPlainNotice(this, text);
    });
    connect(m_session->uploads(), &ImChatUploads::uploadingChanged, this, &ImChatPage::paintUploadProgress);

    // Comes last, so that a changed() sent while opening finds the connections made and every
    // widget that paint() uses in place.
    m_session->open();
}

ImChatPage::~ImChatPage()
{
    // Covers a page destroyed without closed() having been sent; after a normal close this is a
    // second call. The session is a child of the page, so it still exists while this body runs.
    m_session->close();
}

qint64 ImChatPage::conversationId() const
{
    return m_session->conversationId();
}

ImChatOutbox *ImChatPage::outbox() const
{
    return m_session->timeline()->outbox();
}

bool ImChatPage::isSending() const
{
    return m_session->draft()->isSending();
}

const std::optional<ImReplyComposerDraft> &ImChatPage::replyDraft() const
{
    return m_session->draft()->replyDraft();
}

bool ImChatPage::isShowingLoadError() const
{
    // Tells what the last paint() put on top, not what the session's view says at this moment.
    return static_cast<QStackedLayout *>(m_body->layout())->currentWidget() == m_loadError;
}

void ImChatPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // A hidden overlay keeps its old geometry, so it has to be placed again when it is shown.
    if (m_voiceOverlay->isVisible())
        placeVoiceOverlay();
}

void ImChatPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    followWindow();
    // After the frame: the top page is the active conversation, also when it comes back to the top.
    kit::defer(this, [this] { becomeActive(); });
}

void ImChatPage::hideEvent(QHideEvent *event)
{
    Page::hideEvent(event);
    updateReading();
}

// Runs later than the showEvent() that asked for it, so the page may have been closed or hidden
// since and both are tested again. setOnTop() goes before updateReading(), which checks that this
// conversation is the active one.
void ImChatPage::becomeActive()
{
    if (!isOpen() || !isVisible())
        return;
    m_session->setOnTop(true);
    updateReading();
}

// Moves the event filter to the window the page is in now, since a page can be shown again inside
// another one. A page without a parent is its own window and then watches itself. m_watchedWindow
// is a QPointer, so a window deleted meanwhile reads as null and is not touched.
void ImChatPage::followWindow()
{
    QWidget *top = window();
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    if (top)
        top->installEventFilter(this);
}

// Activating or minimising the window need not show or hide the page, so these changes are picked
// up from the window itself. The event is only observed; the result is left to the base class.
bool ImChatPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow
        && (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange))
        updateReading();
    return Page::eventFilter(watched, event);
}

void ImChatPage::updateReading()
{
    // Being read: open, shown, the active conversation, and in a window that is active and not
    // minimised (Qt counts a minimised window as visible).
    const QWidget *top = window();
    // All the conditions must hold together, so losing one is enough to stop reading. The id test
    // keeps out a path text that was no number: it gives id 0, which is not read even if the
    // active id were 0 too.
    const bool reading = isOpen() && isVisible() && top && top->isActiveWindow() && !top->isMinimized()
                         && m_session->conversationId() >= 1
                         && scope().container().read(imActiveConversationIdProvider) == m_session->conversationId();
    m_session->readMarks()->setReading(reading);
}

QCoro::Task<> ImChatPage::onRefreshImMessages()
{
    return m_session->timeline()->loadNow();
}

void ImChatPage::setReplyDraft(std::optional<ImReplyComposerDraft> draft)
{
    m_session->draft()->setReplyDraft(std::move(draft));
}

// Finds the key among the rows last given to the list and takes the entry at the same index from
// the session's view: a key at row 3 gives entries[3]. This rests on imChatRowsOf() making one row
// per entry. The shorter list bounds the search, and an unknown key gives nullopt.
std::optional<ImChatEntry> ImChatPage::entryOfKey(const QString &key) const
{
    // The models are made one per line, in the same order.
    const QList<ImChatRow> &models = m_list->rows();
    const QList<ImChatEntry> &lines = m_session->view().timeline.entries;
    for (qsizetype i = 0; i < models.size() && i < lines.size(); ++i) {
        if (models.at(i).key == key)
            return lines.at(i);
    }
    return std::nullopt;
}

void ImChatPage::showRowActions(const QString &key)
{
    if (const std::optional<ImChatEntry> line = entryOfKey(key))
        async::fireAndForget(imRunChatMessageActions(this, m_session, *line), "im_chat");
}

// Resolves the card's content to a call, joins it under a progress dialog, then pushes the call
// screen or shows why it failed. The content is taken by value because the coroutine outlives the
// tap that started it.
QCoro::Task<> ImChatPage::joinGroupCall(QString content)
{
    const auto self = navigation::ownerGuard(this);
    ImGroupCallJoin join = m_session->calls()->groupCallToJoin(content);
    // With no call to join, the reason is shown if there is one; otherwise the tap ends silently,
    // before any dialog is made.
    if (!join.call) {
        if (!join.notice.isEmpty())
            kit::showPlainNotice(this, join.notice);
        co_return;
    }
    // A progress dialog that neither a tap outside nor the back action closes.
    auto *progress = new QWidget;
    progress->setObjectName(QStringLiteral("imJoiningCall"));
    auto *row = new QHBoxLayout(progress);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    row->addWidget(new design::Spinner(progress));
    row->addWidget(new design::StyledLabel(QStringLiteral("正在加入通话…"), design::currentTheme().text.bodyMedium, progress));
    // The dialog can be deleted while the join is under way, for instance with its host; the
    // pointer then turns null and closing it does nothing.
    const QPointer<QWidget> dialog(progress);
    if (design::ModalHost *host = design::ModalHost::of(this)) {
        design::ModalOptions options;
        options.barrierDismissible = false;
        options.backDismissible = false;
        async::fireAndForget(host->showDialog(progress, options), "im_chat");
    } else {
        // Without a modal host nobody would own the widget. Deleting it also nulls the pointer
        // above, so the join goes on with no dialog.
        delete progress;
    }
    // Captures the dialog pointer and not the page, so it can still run after the wait when the
    // page is gone.
    const auto closeProgress = [dialog] {
        if (dialog)
            design::ModalHost::finish(dialog);
    };
    ImGroupCallJoin joined;
    try {
        auto joining = m_session->calls()->joinGroupCall(std::move(*join.call));
        joined = co_await joining;
    } catch (...) {
        // The dialog cannot be dismissed by the user, so a failed join has to close it here before
        // the error goes on to the caller.
        closeProgress();
        throw;
    }
    if (!self) {
        closeProgress();
        co_return;
    }
    if (joined.call) {
        kit::pushLocation(this, QStringLiteral("/im/rtc-call"), *joined.call);
    } else {
        kit::showPlainNotice(this, joined.notice);
    }
    // Closed after the push or the notice, so the chat stays covered until the outcome is on
    // screen.
    closeProgress();
}

QCoro::Task<> ImChatPage::openEmojiPicker()
{
    const auto self = navigation::ownerGuard(this);
    m_composer->input()->clearFocus();
    auto picking = showImEmojiPickerSheet(this);
    const std::optional<QString> emoji = co_await picking;
    if (!self || !emoji || emoji->isEmpty())
        co_return;
    // The selection is read after the sheet has closed, so the emoji goes into the text as it is
    // now. With "abcd" and the selection from 1 to 3, the emoji takes the place of "bc".
    const auto [start, end] = m_composer->selection();
    const ImComposerEdit edit = imInsertAtSelection(m_composer->text(), start, end, *emoji);
    m_composer->setTextAndCaret(edit.text, edit.caret);
    m_composer->input()->setFocus();
}

QCoro::Task<> ImChatPage::openMentionPicker()
{
    const auto self = navigation::ownerGuard(this);
    // onEdited also fires on caret moves and may fire for the edits made below. The flag is set
    // before the first of them, so a second call ends here and only one picker is open.
    if (m_session->draft()->isMentionPickerOpen())
        co_return;
    m_session->draft()->setMentionPickerOpen(true);
    // The typed "@" goes; the mention texts are added at the end.
    const auto [start, end] = m_composer->selection();
    if (const auto stripped = imStripTriggeringAt(m_composer->text(), start, end))
        m_composer->setTextAndCaret(stripped->text, stripped->caret);
    m_composer->input()->clearFocus();
    std::optional<ImMentionPickerResult> result;
    try {
        auto picking = showImGroupMentionPickerSheet(this, scope().container(), m_session->conversationId());
        result = co_await picking;
    } catch (...) {
        // The flag lives in the session, which is reached through the page, so it is reset only
        // while the guard holds. Left set, it would keep the picker from opening again.
        if (self)
            m_session->draft()->setMentionPickerOpen(false);
        throw;
    }
    if (!self)
        co_return;
    // A picker closed without a choice leaves the text without its "@"; the flag and the focus are
    // restored below in either case.
    if (result) {
        const ImComposerEdit edit = m_session->draft()->applyMentionPickerResult(m_composer->text(), *result);
        m_composer->setTextAndCaret(edit.text, edit.caret);
    }
    m_session->draft()->setMentionPickerOpen(false);
    m_composer->input()->setFocus();
}

void ImChatPage::send()
{
    // When the session does not take the text, it stays in the composer.
    if (!m_session->send(m_composer->text()))
        return;
    m_composer->clearText();
    // Deferred, so the list can take in the new row before its end is worked out.
    kit::defer(this, [this] { m_list->list()->animateToEnd(kSendScrollDuration); });
}

// Works on the painted row rather than the entry, since the row carries the audio key and the
// media URL. A voice message is played or stopped within the page; other kinds go to
// imOpenTappedRow(), with 0 as the user id while one's own is unknown.
void ImChatPage::openRow(const QString &key)
{
    const QList<ImChatRow> &rows = m_list->rows();
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&key](const ImChatRow &model) { return model.key == key; });
    if (row == rows.cend() || !isOpen())
        return;
    if (row->body == ImBubbleBodyKind::audio) {
        async::fireAndForget(m_voice->toggle(row->audioKey, row->mediaUrl), "im_voice");
        return;
    }
    async::fireAndForget(imOpenTappedRow(this, scope().container(), *row, m_session->view().myUserId.value_or(0)), "im_chat");
}

void ImChatPage::joinMeeting(const QString &key)
{
    const QList<ImChatRow> &rows = m_list->rows();
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&key](const ImChatRow &model) { return model.key == key; });
    // Read on each tap, and its functions may be unset; without openInvite the tap does nothing.
    const ImMeetingInviteHook invites = scope().container().read(imMeetingInviteHookProvider);
    if (row != rows.cend() && isOpen() && invites.openInvite)
        invites.openInvite(this, row->text);
}

void ImChatPage::retranslate()
{
    paint(); // the join buttons' label
}

// Redraws everything from the session's view, so it can run at any time and as often as needed.
// The only thing remembered between runs is m_scrollSignature. A closed page is left as it was.
void ImChatPage::paint()
{
    if (!isOpen())
        return;
    const ImChatPageState &view = m_session->view();
    m_header->setTitle(view.title);
    m_header->setPresence(view.presence.online, view.presence.text);

    ImChatRowContext context;
    context.conversation = view.conversation;
    context.myUserId = view.myUserId.value_or(0);
    context.peerReadThroughId = view.peerReadThroughId;
    context.readLabelIndex = view.timeline.readLabelIndex;
    // The function may be kept with the rows, so it holds the session weakly and gives an empty
    // author once the session is gone.
    context.quoteAuthor = [session = QPointer<ImChatSession>(m_session)](qint64 senderId) {
        return session ? session->quoteAuthorLabel(senderId) : QString();
    };
    context.members = view.members;
    // Without a holdsInvite function no label is set at all. With one, it is asked about each text
    // and an empty label means no invitation. The label's language is picked when the function is
    // called, which is why retranslate() paints again.
    if (auto holdsInvite = scope().container().read(imMeetingInviteHookProvider).holdsInvite) {
        context.meetingJoinLabel = [holdsInvite = std::move(holdsInvite)](const QString &text) {
            return holdsInvite(text) ? l10n::pick(u"加入会议"_s, u"Join meeting"_s) : QString();
        };
    }
    context.mediaBaseUrl = view.mediaBaseUrl;

    auto *stack = static_cast<QStackedLayout *>(m_body->layout());
    stack->setCurrentWidget(view.showLoadError ? m_loadError : static_cast<QWidget *>(m_list));
    m_list->setRows(imChatRowsOf(view.timeline.entries, context));
    // Follows the end or the anchor only when the signature has changed, so a paint for a new
    // title, presence or quote does not move the list. It comes after setRows(), so the check
    // concerns the new rows.
    if (view.timeline.scrollSignature != m_scrollSignature) {
        m_scrollSignature = view.timeline.scrollSignature;
        // Only entries of kind text count as content; a timeline made up of other kinds reports
        // none.
        const bool hasContent = std::any_of(view.timeline.entries.cbegin(), view.timeline.entries.cend(),
                                            [](const ImChatEntry &line) { return line.kind == ImMsgKind::text; });
        m_list->list()->scheduleFollowCheck(hasContent, view.anchorKey);
    }

    m_composer->setSending(view.sending);
    m_composer->setHint(view.composerHint);
    if (view.quote)
        m_composer->showQuote(view.quote->first, view.quote->second);
    else
        m_composer->hideQuote();
}

} // namespace velmora::im
