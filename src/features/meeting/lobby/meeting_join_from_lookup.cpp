/*
 * Carries a looked-up room through the password, the join request and the navigation.
 * meetingJoinFromLookupRoom() picks the mode and where the password comes from; each attempt then
 * runs through meetingJoinAfterLookup(), which holds the overlay, sends the request, builds the
 * route record from both room records and opens the page. Its result steers the caller: false
 * after a password found beside the link leads to the dialog, false elsewhere ends the join. Both
 * keep an owner guard on the context widget, which may be destroyed during a wait.
 */
#include "features/meeting/lobby/meeting_join_from_lookup.h"

#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/lobby/meeting_join_failure_message.h"
#include "features/meeting/screens/meeting_signed_in_user.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/deferral.h"
#include "screen_kit/notices.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

QString pick(const l10n::AppLocalizations &localizations, const QString &zh, const QString &en)
{
    return l10n::isChinese(localizations) ? zh : en;
}

// Stands in for a blank topic, both in the password dialog and on the in-meeting page.
QString defaultTitle(const l10n::AppLocalizations &localizations)
{
    return pick(localizations, u"Velmora 会议"_s, u"Velmora room"_s);
}

// The password dialog's content: closes the modal with the trimmed, non-empty field text.
QWidget *passwordDialog(const l10n::AppLocalizations &localizations, const QString &title, const QString &initial)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    content->setObjectName(u"meetingJoinPasswordDialog"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    column->addWidget(new design::StyledLabel(
        pick(localizations, u"该会议需要密码"_s, u"This meeting requires a password"_s),
        theme.text.headlineSmall.withColor(theme.colors.onSurface)));
    auto *meetingTitle = new design::StyledLabel(title, theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
    meetingTitle->setObjectName(u"meetingJoinPasswordTitle"_s);
    meetingTitle->setMaxLines(2);
    column->addWidget(meetingTitle);

    auto *field = new design::LabeledOutlineTextField({.label = pick(localizations, u"会议密码"_s, u"Meeting password"_s),
                                                       .hint = pick(localizations, u"4–6 位数字"_s, u"4–6 digits"_s),
                                                       .obscure = true,
                                                       .keyboardType = design::TextInputKind::number});
    QLineEdit *edit = field->lineEdit();
    edit->setObjectName(u"meetingJoinPasswordField"_s);
    // After a refused attempt this holds the password that was tried, so it can be corrected
    // instead of typed again.
    edit->setText(initial);
    column->addWidget(field);
    column->addWidget(new design::StyledLabel(
        pick(localizations, u"密码正确后将直接进入会议；麦克风与摄像头默认关闭，可在会中自行打开。"_s,
             u"After a correct password you will join directly. Mic and camera start off; turn them on in the meeting if you want."_s),
        theme.text.bodySmall.withColor(design::onSurfaceVariant())));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new design::ThemeButton(design::ButtonVariant::text, pick(localizations, u"取消"_s, u"Cancel"_s));
    cancel->setObjectName(u"meetingJoinPasswordCancel"_s);
    auto *join = new design::ThemeButton(design::ButtonVariant::filled, pick(localizations, u"加入会议"_s, u"Join now"_s));
    join->setObjectName(u"meetingJoinPasswordJoin"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(join);
    column->addLayout(buttons);

    // Finishes without a password: the waiting coroutine finds no QString in the answer and
    // returns none.
    QObject::connect(cancel, &QAbstractButton::clicked, content, [content] { design::ModalHost::finish(content); });
    QObject::connect(join, &QAbstractButton::clicked, content, [content, edit] {
        const QString password = edit->text().trimmed();
        // A blank entry leaves the dialog open, so the waiting side never receives an empty
        // password from here.
        if (!password.isEmpty())
            design::ModalHost::finish(content, password);
    });
    // Enter goes through the button, so the same trimming and blank check apply.
    QObject::connect(edit, &QLineEdit::returnPressed, join, &QAbstractButton::click);
    // Deferred because the content is not shown until after this function has returned it.
    kit::defer(edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
    return content;
}

// The blocking card shown while the join request runs.
QWidget *joiningOverlay(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    content->setObjectName(u"meetingJoinOverlay"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(16);
    column->addWidget(new design::Spinner, 0, Qt::AlignHCenter);
    auto *label = new design::StyledLabel(text, theme.text.bodyMedium.withColor(theme.colors.onSurface));
    label->setObjectName(u"meetingJoinOverlayText"_s);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return content;
}

// Closes the overlay that was opened for this join, at most once. It holds that overlay, not the top
// of the modal layer: a dialog or an incoming call opened meanwhile stays where it is.
class JoinOverlay
{
public:
    // Without a modal layer m_content stays null: the join still runs, just with no overlay, and
    // dismiss() has nothing to finish.
    JoinOverlay(QWidget *context, const QString &text)
    {
        design::ModalHost *host = design::ModalHost::of(context);
        if (!host)
            return;
        QWidget *content = joiningOverlay(text);
        m_content = content;
        // Neither a tap outside nor the back action closes the overlay, so it stays until
        // dismiss(). It is not awaited, because the join has to go on while it shows.
        async::fireAndForget(host->showDialog(content, {.barrierDismissible = false, .backDismissible = false}),
                             "meeting_lobby");
    }
    // Covers exits that skip the explicit calls, such as container.read() throwing before the try
    // block is entered.
    ~JoinOverlay() { dismiss(); }
    // With a copy, the first destructor to run would close the overlay while the other object
    // still stood for it.
    JoinOverlay(const JoinOverlay &) = delete;
    JoinOverlay &operator=(const JoinOverlay &) = delete;

    void dismiss()
    {
        if (m_closed)
            return;
        // Set before finishing, so a second call, including the destructor's after an explicit
        // dismiss(), returns early.
        m_closed = true;
        if (m_content)
            design::ModalHost::finish(m_content);
    }

private:
    // Becomes null by itself when the content is destroyed first, for example together with its
    // window.
    QPointer<QWidget> m_content;
    bool m_closed = false;
};

// Takes the record by reference and hands it to the router as the route's arguments. A push is not
// awaited, so the join completes without waiting for the in-meeting page to end.
void openInCall(QWidget *context, const MeetingInCallRouteArgs &args, bool replace)
{
    navigation::AppRouter *router = navigation::NavigatorView::routerOf(context);
    if (!router)
        return;
    const QString location = u"/meeting/room/"_s + QString::number(args.roomId);
    if (replace)
        router->pushReplacement(location, args);
    else
        async::fireAndForget(router->push(location, args), "meeting_lobby");
}

} // namespace

// Merges two records of the same room: the id comes from the lookup, while the host, topic and
// mute rule come from the answer to the join. The room code prefers the join's answer and falls
// back to the lookup.
MeetingInCallRouteArgs meetingInCallArgsAfterLookup(const MeetingRoom &lookedUp, const MeetingRoom &joined,
                                                    MeetingCallMode mode, const QString &password, qint64 myUserId,
                                                    qint64 joinedAtMs, const l10n::AppLocalizations &localizations)
{
    // An id below 1 is never the host, so a user id of 0 cannot match a joined room whose host id
    // is also 0.
    const bool host = myUserId >= 1 && myUserId == joined.hostUserId;
    MeetingInCallRouteArgs args;
    args.roomId = lookedUp.id;
    // Blank codes are skipped in turn: if the join's code is blank and the lookup's is
    // "123456789", that one is used; if both are blank and the id is 42, the code becomes "42".
    if (!joined.roomCode.trimmed().isEmpty())
        args.roomCode = joined.roomCode;
    else if (!lookedUp.roomCode.trimmed().isEmpty())
        args.roomCode = lookedUp.roomCode;
    else
        args.roomCode = QString::number(lookedUp.id);
    args.title = joined.topic.trimmed().isEmpty() ? defaultTitle(localizations) : joined.topic;
    args.linkPreferredMode = mode;
    args.startMic = !joined.muteOnJoin;
    // Only the host of a video meeting starts with the camera on; everyone else, and everyone in
    // an audio meeting, starts with it off.
    args.startCam = host && mode == MeetingCallMode::video;
    // A host who joins with "1234" gets it in both hostPassword and joinPassword; a guest gets it
    // in joinPassword alone.
    if (host && !password.trimmed().isEmpty())
        args.hostPassword = password.trimmed();
    args.joinedAtMs = joinedAtMs;
    if (!password.isEmpty())
        args.joinPassword = password;
    return args;
}

QCoro::Task<std::optional<QString>> meetingJoinShowPasswordDialog(QWidget *context,
                                                                  const l10n::AppLocalizations &localizations,
                                                                  QString title, std::optional<QString> initialPassword)
{
    design::ModalHost *host = design::ModalHost::of(context);
    // The caller treats this like a cancelled dialog, so a protected room is then not joined.
    if (!host)
        co_return std::nullopt;
    auto asking = host->showDialog(passwordDialog(localizations, title, initialPassword.value_or(QString()).trimmed()));
    const std::any answer = co_await asking;
    // The pointer form of any_cast gives null, where the value form would throw, when the answer
    // is empty or holds another type.
    if (const auto *password = std::any_cast<QString>(&answer); password && !password->isEmpty())
        co_return *password;
    co_return std::nullopt;
}

QCoro::Task<bool> meetingJoinAfterLookup(QWidget *context, state::ProviderContainer &container, MeetingRoom room,
                                         const l10n::AppLocalizations &localizations, MeetingCallMode mode,
                                         std::optional<QString> password, bool usePushReplacement,
                                         bool startMediaOff)
{
    // Taken before the first wait; context itself must not be used after a wait without asking the
    // guard.
    const auto self = navigation::ownerGuard(context);
    const QString typed = password.value_or(QString());
    // An invite-only room joined without a password is admitted by identity, and the waiting text
    // says so.
    const QString overlayText = room.isInviteOnly() && typed.isEmpty()
                                    ? pick(localizations, u"正在验证身份并加入…"_s, u"Verifying access and joining…"_s)
                                    : pick(localizations, u"正在加入会议…"_s, u"Joining meeting…"_s);
    JoinOverlay overlay(context, overlayText);
    const MeetingRepository repository = container.read(meetingRepositoryProvider);
    try {
        // An empty password is sent as none, so the repository sees either a real value or no
        // value.
        auto joining = repository.joinRoom(room.id, typed.isEmpty() ? std::nullopt : std::optional<QString>(typed));
        const MeetingRoom joined = co_await joining;
        // Closed before the guard is asked, since the overlay sits in the modal layer and could
        // outlive the context; it is also gone before the page changes.
        overlay.dismiss();
        // The service has accepted the join, but the widget that asked is gone, so no page is
        // opened and the result is false.
        if (!self)
            co_return false;
        MeetingInCallRouteArgs args = meetingInCallArgsAfterLookup(room, joined, mode, typed, meetingSignedInUserId(container),
                                                                   async::timeSource().wallMs(), localizations);
        // Overrides the computed values: a host in a video meeting would otherwise start with the
        // camera on, and a room without muteOnJoin with the microphone on.
        if (startMediaOff) {
            args.startMic = false;
            args.startCam = false;
        }
        openInCall(self.get(), args, usePushReplacement);
        co_return true;
    } catch (...) {
        // Does nothing when the overlay was already closed above and a later step threw.
        overlay.dismiss();
        if (self)
            kit::showNotice(self.get(), meetingJoinFailureMessage(localizations, std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> meetingJoinFromLookupRoom(QWidget *context, state::ProviderContainer &container, MeetingRoom room,
                                            const l10n::AppLocalizations &localizations,
                                            std::optional<QString> inferredPassword,
                                            std::optional<MeetingCallMode> linkPreferredMode, bool usePushReplacement)
{
    const auto self = navigation::ownerGuard(context);
    // The link's mode wins: an audio link to a video room joins as audio. Without one, the room
    // decides.
    const MeetingCallMode mode =
        linkPreferredMode.value_or(room.isAudioMode() ? MeetingCallMode::audio : MeetingCallMode::video);
    const QString title = room.topic.trimmed().isEmpty() ? defaultTitle(localizations) : room.topic;
    // An inferred password is ignored here, because the room does not ask for one.
    if (!room.hasPassword) {
        auto joining = meetingJoinAfterLookup(context, container, room, localizations, mode, std::nullopt,
                                              usePushReplacement);
        co_return co_await joining;
    }
    // A blank inferred password counts as none, which leads straight to the dialog with an empty
    // field.
    const QString candidate = inferredPassword.value_or(QString()).trimmed();
    if (!candidate.isEmpty()) {
        // startMediaOff keeps its default of false: the dialog was not shown, so the microphone
        // and camera follow the room and the host rule.
        auto trying = meetingJoinAfterLookup(context, container, room, localizations, mode, candidate,
                                             usePushReplacement);
        if (co_await trying)
            co_return true;
        // False can mean a refusal or a vanished context; only the first may go on to the dialog.
        // The refusal's notice has been shown by then.
        if (!self)
            co_return false;
    }
    auto asking = meetingJoinShowPasswordDialog(self.get(), localizations, title,
                                                candidate.isEmpty() ? std::nullopt : std::optional<QString>(candidate));
    const std::optional<QString> entered = co_await asking;
    if (!self || !entered)
        co_return false;
    // The dialog is asked once: a refusal of the entered password shows its notice and ends the
    // join with false.
    auto joining = meetingJoinAfterLookup(self.get(), container, room, localizations, mode, entered, usePushReplacement,
                                          true);
    co_return co_await joining;
}

} // namespace velmora::meeting
