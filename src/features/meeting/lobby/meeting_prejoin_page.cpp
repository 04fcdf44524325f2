/*
 * Carries the user from a chosen meeting into the call. The constructor shows a first body and
 * defers _loadRoom(), which ends in _setRoomLoaded() or failLoad(); both store the outcome in
 * members and call showState(), which builds the body that fits them. The ready body's controls
 * write back into the mode and switch members, and _join() reads those to build the arguments for
 * the in-meeting page. A body's widgets serve only until the next showState(), so what must
 * survive a rebuild is kept in members. Both coroutines check an owner guard after waiting,
 * because the page may be gone by then.
 */
#include "features/meeting/lobby/meeting_prejoin_page.h"

#include "features/meeting/application/meeting_invite_link.h"
#include "features/meeting/application/meeting_invite_text.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/lobby/meeting_pc_constrained_body.h"
#include "features/meeting/lobby/meeting_prejoin_preview.h"
#include "features/meeting/lobby/meeting_prejoin_rules.h"
#include "features/meeting/screens/meeting_invite_clipboard.h"
#include "features/meeting/screens/meeting_screen_widgets.h"
#include "features/meeting/screens/meeting_signed_in_user.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/network/http_request_error.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/deferral.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/scroll_body.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// A marker that showState() compares with, not a text for display. The message it stands for is
// picked when the body is built, so it follows a change of language.
const QString kInvalid = u"invalid"_s;

design::StyledLabel *caption(const QString &text)
{
    return new design::StyledLabel(text, design::currentTheme().text.labelMedium.withColor(design::onSurfaceVariant()));
}

design::SelectableText *selectable(const QString &name, const QString &text, const design::TextStyle &style)
{
    auto *value = new design::SelectableText;
    value->setObjectName(name);
    value->setContent(text, style);
    return value;
}

// An icon beside a wrapped line (the card's notices).
QWidget *notice(const QString &name, design::Icon icon, const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    line->addWidget(new design::IconView(icon, theme.colors.primary, 18), 0, Qt::AlignTop);
    auto *label = new design::StyledLabel(text, theme.text.bodySmall.withColor(theme.colors.onSurface));
    line->addWidget(label, 1);
    return row;
}

} // namespace

// The member order matters here: m_args is declared before _joinMode, so `args` has already been
// moved into it when the mode is read from it.
MeetingPrejoinPage::MeetingPrejoinPage(state::ProviderContainer &container, MeetingPrejoinRouteArgs args,
                                       QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_args(std::move(args))
    , _joinMode(m_args.mode)
    , m_preview(new MeetingPrejoinPreview(container, this))
{
    // Until a ready body takes it in, the preview is a child of the page outside its layout and
    // would otherwise appear on top of the other states.
    m_preview->hide();
    // With a known password the ready body has no password field, so _join() falls back on this
    // text and sends the known password.
    if (const std::optional<QString> known = knownPassword())
        m_passwordText = *known;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_topBar = new design::AppTopBar(l10n::pick(u"加入会议"_s, u"Join meeting"_s));
    m_layout->addWidget(m_topBar);
    // Runs before the load is started, so the page opens on the loading body, or on the
    // missing-number body when the room id is below 1.
    showState();
    // Closing the page lets go of the camera at once, also of a capture still opening.
    connect(this, &Page::closed, m_preview, &MeetingPrejoinPreview::release);
    kit::defer(this, [this] { async::fireAndForget(_loadRoom(), "meeting_lobby"); });
}

// Both the card and readyBody() depend on this answer: a password of spaces counts as none, so the
// card leaves it out and a protected room asks for it in a field.
std::optional<QString> MeetingPrejoinPage::knownPassword() const
{
    const QString trimmed = m_args.hostKnownPassword.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString MeetingPrejoinPage::_displayRoomCode() const
{
    return meetingPrejoinDisplayCode(m_room, m_args.code, m_args.roomId);
}

QString MeetingPrejoinPage::_topicResolved() const
{
    return meetingPrejoinTopic(m_args.title, m_room, l10n::activeLocalizations());
}

// False until the room is loaded, and also for a user id below 1, so such an id cannot match a
// room whose host id is equally unset.
bool MeetingPrejoinPage::iAmHost() const
{
    const qint64 me = meetingSignedInUserId(m_container);
    return m_room && me >= 1 && me == m_room->hostUserId;
}

QCoro::Task<> MeetingPrejoinPage::_loadRoom()
{
    if (m_args.roomId < 1) {
        m_loading = false;
        m_errorText = kInvalid;
        showState();
        co_return;
    }
    // Tells after a wait whether the page still exists. No member may be touched after a co_await
    // before this has been checked.
    const auto self = navigation::ownerGuard(this);
    m_loading = true;
    m_errorText.reset();
    // Held in the coroutine's own frame, so it stays alive during the waits even when the page
    // does not.
    const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
    std::exception_ptr refused;
    try {
        auto reading = repository.getRoom(m_args.roomId);
        MeetingRoom room = co_await reading;
        if (self)
            _setRoomLoaded(std::move(room));
        co_return;
    } catch (...) {
        // A coroutine cannot co_await inside a catch handler, so the exception is kept and the
        // lookup by number follows after the block. It is also needed at the end for the failure
        // text.
        refused = std::current_exception();
    }
    if (!self)
        co_return;

    const std::optional<network::HttpRequestError> request = kit::unwrapFailure(refused).request;
    // Only an HTTP 403 leads to the lookup. Any other status, or a failure that carries no request
    // error, goes straight to the failure text at the end.
    const bool forbidden = request && request->statusCode() == 403;
    const QString code = m_args.code.value_or(QString()).trimmed();
    if (forbidden && meetingPrejoinLooksLikeMeetingCode(code)) {
        std::optional<MeetingRoom> found;
        try {
            auto lookingUp = repository.lookupByCode(code);
            found = co_await lookingUp;
        } catch (...) {
            if (self)
                failLoad(meetingPrejoinLookupFailureText(l10n::activeLocalizations(), std::current_exception()));
            co_return;
        }
        if (!self)
            co_return;
        // A lookup that finds nothing, or a room without a positive id, falls through to the text
        // for the first refusal. A room found under another id is not opened: with room id 12 in
        // the address and a number that belongs to room 15, the page reports the mismatch.
        if (found && found->id > 0) {
            if (found->id == m_args.roomId)
                _setRoomLoaded(*found);
            else
                failLoad(l10n::pick(u"链接中的房间与会议号不一致，请向主持人索取最新邀请。"_s,
                                    u"The link’s room id does not match the meeting number. Ask the host for an updated invite."_s));
            co_return;
        }
    }
    failLoad(meetingPrejoinLoadFailureText(l10n::activeLocalizations(), refused, code));
}

// Clears m_loading together with setting the text, because showState() tests m_loading first and
// would otherwise go on showing the loading body.
void MeetingPrejoinPage::failLoad(const QString &text)
{
    m_loading = false;
    m_errorText = text;
    showState();
}

// The steps build on each other: iAmHost() needs m_room, and the camera default needs the final
// mode. An audio room overrides the mode the page was opened with. For example, a guest in a video
// room with muteOnJoin starts with microphone and camera off, while the host of the same room
// starts with the camera on.
void MeetingPrejoinPage::_setRoomLoaded(MeetingRoom room)
{
    m_room = std::move(room);
    m_loading = false;
    if (m_room->isAudioMode())
        _joinMode = MeetingCallMode::audio;
    m_microphoneOn = !m_room->muteOnJoin;
    m_cameraOn = _joinMode == MeetingCallMode::video && iAmHost();
    showState();
    kit::defer(this, [this] { _syncLocalVideoPreview(); });
}

// Safe to call in any state, since the preview is told to release the camera unless a room is
// loaded without error and the mode is video. Each call with a true condition also reopens the
// camera, as sync() releases first.
void MeetingPrejoinPage::_syncLocalVideoPreview()
{
    m_preview->sync(!m_loading && !m_errorText && m_room && _joinMode == MeetingCallMode::video);
}

// Picking a mode sets the camera switch back to that mode's default and drops an earlier choice. A
// host who turned the camera off, went to voice and came back to video has it on again; a guest
// has it off.
void MeetingPrejoinPage::chooseMode(MeetingCallMode mode)
{
    _joinMode = mode;
    if (mode == MeetingCallMode::audio)
        m_cameraOn = false;
    else if (m_room)
        m_cameraOn = iAmHost();
    applyMode();
    _syncLocalVideoPreview();
}

void MeetingPrejoinPage::applyMode()
{
    // The selector exists only in the ready body, and m_camera and m_cameraRow are created along
    // with it, so this one test covers all three.
    if (!m_modeSelector)
        return;
    const bool video = _joinMode == MeetingCallMode::video;
    m_modeSelector->setSelected(video ? 0 : 1);
    m_preview->setVisible(video);
    m_cameraRow->setVisible(video);
    // Keeps setChecked() from coming back through the toggled handler that writes m_cameraOn.
    const QSignalBlocker quiet(m_camera);
    m_camera->setChecked(m_cameraOn);
}

// The bodies hold finished texts, so they are rebuilt rather than updated. Typed text and switch
// positions survive because showState() and the handlers keep them in members.
void MeetingPrejoinPage::retranslate()
{
    m_topBar->setTitle(l10n::pick(u"加入会议"_s, u"Join meeting"_s));
    showState();
    m_preview->retranslate();
}

// Works in a fixed order: save what was typed, forget the old body's widgets, take the preview
// back, build the next body and swap it in. The member pointers must be null before the build,
// since not every body creates them and applyMode() and _join() tell by null that a control is
// absent.
void MeetingPrejoinPage::showState()
{
    if (m_password)
        m_passwordText = m_password->text();
    if (m_displayName)
        m_displayNameText = m_displayName->text();
    m_modeSelector = nullptr;
    m_password = nullptr;
    m_displayName = nullptr;
    m_microphone = nullptr;
    m_camera = nullptr;
    m_cameraRow = nullptr;
    // The preview outlives the ready body it sits in.
    m_preview->hide();
    // The page has to be the parent again before the swap below, or the preview would go with the
    // old body.
    m_preview->setParent(this);

    const auto back = l10n::pick(u"返回"_s, u"Back"_s);
    QWidget *next = nullptr;
    // Tested before m_loading, which is still true when the constructor calls this, so a missing
    // id never shows as loading.
    if (m_args.roomId < 1 || m_errorText == kInvalid) {
        next = messageBody(u"meetingPrejoinMissing"_s,
                           l10n::pick(u"缺少会议号，请返回重试。"_s, u"Missing meeting number. Go back and try again."_s));
    } else if (m_loading) {
        next = new kit::LoadingPane(QString());
        next->setObjectName(u"meetingPrejoinLoading"_s);
    } else if (m_errorText) {
        next = messageBody(u"meetingPrejoinError"_s, *m_errorText);
    } else {
        // The room is certain to be set here: m_loading is cleared only together with an error
        // text or with m_room, and readyBody() and roomCard() read m_room without a check.
        next = new MeetingPcConstrainedBody(kit::scrollBody(readyBody()), 560);
        next->setObjectName(u"meetingPrejoinReady"_s);
        // Also makes the preview visible again: it was hidden explicitly above, and such a widget
        // stays hidden when its new parent is shown.
        applyMode();
    }
    m_body = kit::swapBody(m_layout, m_body, next);
}

// The pane's retry button serves as a back button here: it closes the page and does not load the
// room again.
QWidget *MeetingPrejoinPage::messageBody(const QString &name, const QString &text)
{
    auto *pane = new kit::PlaceholderPane({.icon = design::Icon::infoOutline,
                                           .title = text,
                                           .onRetry = [this] { close(); },
                                           .retryLabel = l10n::pick(u"返回"_s, u"Back"_s)});
    pane->retryButton()->setObjectName(u"meetingPrejoinBack"_s);
    auto *body = new MeetingPcConstrainedBody(pane, 560);
    body->setObjectName(name);
    return body;
}

void MeetingPrejoinPage::close()
{
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->pop();
}

// Needs a loaded room. The number, topic and link are computed once and used for the labels, the
// invitation text and the copy button, so what is copied agrees with what the card shows.
QWidget *MeetingPrejoinPage::roomCard()
{
    const design::AppTheme &theme = design::currentTheme();
    const l10n::AppLocalizations &localizations = l10n::activeLocalizations();
    design::DecoratedBox *card = meetingOutlinedCard(u"meetingPrejoinCard"_s);
    QVBoxLayout *inCard = card->contentLayout();

    const QString code = _displayRoomCode();
    const QString topic = _topicResolved();
    inCard->addWidget(caption(l10n::pick(u"会议号"_s, u"Meeting number"_s)));
    inCard->addWidget(selectable(u"meetingPrejoinCode"_s, code,
                                 theme.text.headlineSmall.withWeight(700).withLetterSpacing(2).withColor(theme.colors.onSurface)));
    inCard->addWidget(caption(l10n::pick(u"会议主题"_s, u"Topic"_s)));
    auto *topicLabel = new design::StyledLabel(topic, theme.text.titleMedium.withColor(theme.colors.onSurface));
    topicLabel->setObjectName(u"meetingPrejoinTopic"_s);
    topicLabel->setMaxLines(2);
    inCard->addWidget(topicLabel);
    if (m_room->waitingRoom)
        inCard->addWidget(notice(u"meetingPrejoinWaitingRoom"_s, design::Icon::hourglassEmpty,
                                 l10n::pick(u"本场已开启等候室：参会者输入会议号后，需由主持人在等候室中准入。"_s,
                                            u"Waiting room is on: participants enter the meeting number, then the host admits them from the waiting room."_s)));
    if (m_room->isInviteOnly())
        inCard->addWidget(notice(u"meetingPrejoinInviteOnly"_s, design::Icon::shield,
                                 l10n::pick(u"本场会议仅限主持人邀请名单内的成员加入。"_s,
                                            u"This meeting is limited to users on the host’s invite list."_s)));
    const std::optional<QString> known = knownPassword();
    if (known) {
        inCard->addWidget(caption(l10n::pick(u"入会密码"_s, u"Meeting password"_s)));
        inCard->addWidget(selectable(u"meetingPrejoinKnownPassword"_s, *known,
                                     theme.text.titleMedium.withWeight(700).withLetterSpacing(2).withColor(theme.colors.onSurface)));
        inCard->addWidget(new design::StyledLabel(
            l10n::pick(u"请将此密码告知参会人；对方加入会议时需填写。"_s,
                       u"Share this password with participants; they must enter it to join."_s),
            theme.text.bodySmall.withColor(design::onSurfaceVariant())));
    }
    const QString link = buildMeetingInviteUrl(code, m_args.roomId);
    inCard->addWidget(caption(l10n::pick(u"会议链接（演示）"_s, u"Meeting link (demo)"_s)));
    inCard->addWidget(selectable(u"meetingPrejoinLink"_s, link, theme.text.bodySmall.withColor(theme.colors.primary)));
    const MeetingInviteClipboardPolicy policy = MeetingInviteClipboardPolicy::fromRoom(*m_room);
    inCard->addWidget(caption(l10n::pick(u"以下整段可复制后发给参会人"_s, u"Copy the block below to share with participants"_s)));
    inCard->addWidget(selectable(u"meetingPrejoinInvitation"_s,
                                 meetingInviteClipboardPlainText(known, localizations, code, policy, topic, link),
                                 theme.text.bodySmall.withColor(theme.colors.onSurface)));
    auto *copy = new design::ThemeButton(design::ButtonVariant::text, l10n::pick(u"复制会议信息"_s, u"Copy meeting details"_s));
    copy->setObjectName(u"meetingPrejoinCopy"_s);
    copy->setLeadingIcon(design::Icon::contentCopy);
    // Captures the values by copy because the click comes long after these locals are gone. Only
    // the localization is looked up at the time of the click.
    connect(copy, &QAbstractButton::clicked, this, [this, code, topic, link, known, policy] {
        copyMeetingInviteBundleToClipboard(this, l10n::activeLocalizations(), code, m_args.roomId, topic, known, link,
                                           policy);
    });
    inCard->addWidget(copy, 0, Qt::AlignLeft);
    return card;
}

// Builds the controls from the members, so a rebuilt body shows the choices made in the one
// before. The widgets stored in members belong to this body, and showState() must clear the
// pointers before it is replaced.
QWidget *MeetingPrejoinPage::readyBody()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    column->addWidget(roomCard());

    column->addWidget(meetingSectionHeading(l10n::pick(u"入会方式"_s, u"Join as"_s)));
    // Index 0 is video and 1 is voice. The order of the labels, the initial index, the callback
    // and applyMode() must agree on this.
    m_modeSelector = new design::SegmentedButton(
        {l10n::pick(u"视频会议"_s, u"Video meeting"_s), l10n::pick(u"语音会议"_s, u"Voice only"_s)},
        _joinMode == MeetingCallMode::video ? 0 : 1,
        [this](int index) { chooseMode(index == 0 ? MeetingCallMode::video : MeetingCallMode::audio); });
    m_modeSelector->setObjectName(u"meetingPrejoinMode"_s);
    column->addWidget(m_modeSelector);

    // Moves the preview from the page into this body; showState() takes it back before the next
    // rebuild.
    column->addWidget(m_preview);

    // The field appears only when the room asks for a password and the opener does not already
    // know it. In the other cases m_password stays null and _join() uses m_passwordText.
    if (m_room->hasPassword && !knownPassword()) {
        auto *field = new design::LabeledOutlineTextField({.label = l10n::pick(u"会议密码"_s, u"Meeting password"_s),
                                                           .obscure = true,
                                                           .keyboardType = design::TextInputKind::number});
        m_password = field->lineEdit();
        m_password->setObjectName(u"meetingPrejoinPassword"_s);
        m_password->setText(m_passwordText);
        column->addWidget(field);
    }
    auto *nameField = new design::LabeledOutlineTextField({.label = l10n::pick(u"会中显示名称"_s, u"Display name"_s)});
    m_displayName = nameField->lineEdit();
    m_displayName->setObjectName(u"meetingPrejoinDisplayName"_s);
    m_displayName->setText(m_displayNameText);
    column->addWidget(nameField);

    m_microphone = new design::AppSwitch;
    column->addWidget(meetingSwitchRow(u"meetingPrejoinMicrophone"_s,
                                       l10n::pick(u"开启麦克风"_s, u"Turn on microphone"_s), m_microphone, m_microphoneOn));
    // Connected after the row has been given its starting value, so the handler hears only later
    // changes.
    connect(m_microphone, &QAbstractButton::toggled, this, [this](bool on) { m_microphoneOn = on; });
    m_camera = new design::AppSwitch;
    m_cameraRow = meetingSwitchRow(u"meetingPrejoinCamera"_s, l10n::pick(u"开启摄像头"_s, u"Turn on camera"_s), m_camera,
                                   m_cameraOn);
    connect(m_camera, &QAbstractButton::toggled, this, [this](bool on) { m_cameraOn = on; });
    column->addWidget(m_cameraRow);

    auto *join = new design::ThemeButton(design::ButtonVariant::filled, l10n::pick(u"加入会议"_s, u"Join now"_s));
    join->setObjectName(u"meetingPrejoinJoin"_s);
    connect(join, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_join(), "meeting_lobby"); });
    column->addSpacing(4);
    column->addWidget(join);
    auto *note = new design::StyledLabel(
        l10n::pick(u"加入后将连接音视频；请确认已授权麦克风与摄像头（视频模式）。"_s,
                   u"Audio/video connects after you join. Allow mic and camera (for video)."_s),
        theme.text.bodySmall.withColor(design::onSurfaceVariant()));
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch(1);
    return content;
}

// Admits the user first, then reads the room again for the in-meeting page. A failed join shows a
// notice and leaves the page as it is, so the user can correct the password and try again.
QCoro::Task<> MeetingPrejoinPage::_join()
{
    if (m_args.roomId < 1)
        co_return;
    const auto self = navigation::ownerGuard(this);
    // Read before the first wait, so the password sent and the one handed on below are the same
    // even if the field is edited meanwhile. A blank entry is sent as no password at all.
    const QString typed = m_password ? m_password->text().trimmed() : m_passwordText.trimmed();
    const std::optional<QString> password = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
    MeetingRoom joined;
    try {
        auto joining = repository.joinRoom(m_args.roomId, password);
        joined = co_await joining;
    } catch (...) {
        if (self)
            kit::showNotice(this, meetingPrejoinJoinFailureText(l10n::activeLocalizations(), std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // The user is admitted now: a failed read of the room must not leave them here, so the room the
    // join answered with stands in for it.
    try {
        auto reading = repository.getRoom(m_args.roomId);
        // Assigned only if the read succeeds; when it throws, `joined` still holds the join's
        // answer.
        joined = co_await reading;
    } catch (const std::exception &failure) {
        log::write(u"meeting_lobby", u"roomReadAfterJoinFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
    }
    if (!self)
        co_return;
    // Mode and switches are read after the waits, so a change made while the join was running
    // still counts.
    const MeetingPrejoinChoice choice{.mode = _joinMode,
                                      .microphoneOn = m_microphoneOn,
                                      .cameraOn = m_cameraOn,
                                      .typedPassword = typed,
                                      .hostKnownPassword = knownPassword()};
    // The number and topic come from m_room, the room this page loaded, while `joined` supplies
    // the fresher room itself.
    const MeetingInCallRouteArgs args =
        meetingPrejoinInCallArgs(m_args.roomId, joined, _displayRoomCode(), _topicResolved(), choice,
                                 meetingSignedInUserId(m_container), async::timeSource().wallMs());
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->pushReplacement(u"/meeting/room/"_s + QString::number(m_args.roomId), args);
}

} // namespace velmora::meeting
