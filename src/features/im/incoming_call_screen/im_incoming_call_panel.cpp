/*
 * Builds the incoming-call panel and runs what its buttons start. A tap passes through
 * actIfIdle(), which lets one action run at a time; the action raises the busy layer, silences the
 * ringer, talks to the service and then dismisses the invite or leaves it for another try. The
 * actions are coroutines that may outlive the widget, so they work on local copies and test a
 * guard before touching the panel again. Changes to the offered invite come back through a
 * listener that refreshes the texts. The free functions at the end turn an invite or a tab index
 * into what is shown or opened.
 */
#include "features/im/incoming_call_screen/im_incoming_call_panel.h"

#include "features/im/incoming_call_screen/im_incoming_call_backdrop.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/navigation/app_router.h"
#include "core/navigation/page.h"
#include "core/state/consumer_scope.h"
#include "core/state/provider_container.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/spinner.h"
#include "design_system/theme/text_style.h"
#include "design_system/utils/icons.h"
#include "features/im/application/call_engine/im_send_call_log.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call/im_incoming_call_ring.h"
#include "features/im/application/call_engine/im_rtc_call_route_builders.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace velmora::im {
namespace {

using namespace std::chrono_literals;

constexpr auto kPanelLogArea = u"im_incoming_call";
constexpr QRgb kDeclineRed = 0xFFE53935;
constexpr QRgb kAcceptGreen = 0xFF43A047;
constexpr int kCallButtonDiameter = 72;
constexpr int kCallButtonIcon = 32;
constexpr int kCloseButtonDiameter = 44;
constexpr int kAvatarRadius = 48;
constexpr auto kSnackDuration = 4s;

// A round button with an icon and, when it has one, its label below; the label is also what assistive
// technology reads. Without a tap action it is inert.
class RoundCallButton : public QWidget
{
public:
    struct Look
    {
        QColor color;
        design::Icon icon;
        QColor iconColor = Qt::white;
        int diameter = kCallButtonDiameter;
        int iconSize = kCallButtonIcon;
    };

    RoundCallButton(Look look, QString label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_look(std::move(look))
        , m_label(std::move(label))
        , m_onTap(std::move(onTap))
    {
        // A button built with an empty label has no accessible name yet; its creator must set one,
        // as build() does for the close button.
        setAccessibleName(m_label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        if (m_label.isEmpty())
            return QSize(m_look.diameter, m_look.diameter);
        // The label may be wider than the circle, so the wider of the two decides. A label 90
        // pixels wide makes the button 98 wide, and paintEvent() then starts the 72-pixel circle
        // at x = 13.
        const QFontMetrics metrics(labelStyle().font());
        return QSize(std::max(m_look.diameter, metrics.horizontalAdvance(m_label) + 8),
                     m_look.diameter + 8 + int(labelStyle().lineHeight()));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - m_look.diameter) / 2.0, 0, m_look.diameter, m_look.diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.color);
        painter.drawEllipse(circle);
        design::paintIcon(painter, circle, m_look.icon, m_look.iconColor, m_look.iconSize);
        if (m_label.isEmpty())
            return;
        painter.setFont(labelStyle().font());
        painter.setPen(labelStyle().color);
        painter.drawText(QRectF(0, circle.bottom() + 8, width(), labelStyle().lineHeight()), Qt::AlignCenter, m_label);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The position test lets the user cancel by sliding off before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onTap)
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    static design::TextStyle labelStyle() { return design::TextStyle{.size = 14, .color = QColor(255, 255, 255, 230)}; }

    Look m_look;
    QString m_label;
    std::function<void()> m_onTap;
};

// Over the whole panel while an answer is in progress: black at 38 %, a spinner and "正在连接…". It
// takes every input, so nothing under it reacts.
class BusyLayer : public QWidget
{
public:
    explicit BusyLayer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imIncomingCallBusy"));
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto *spinner = new design::Spinner(this);
        spinner->setColor(Qt::white);
        spinner->setFixedSize(40, 40);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *text = new QLabel(QStringLiteral("正在连接…"), this);
        text->setFont(design::TextStyle{.size = 15}.font());
        text->setStyleSheet(QStringLiteral("color: white"));
        layout->addSpacing(12);
        layout->addWidget(text, 0, Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 97)); // 38 %
    }
    // An accepted mouse event is not handed on to the parent panel. Key presses do not come
    // through here; a button that still has the focus is held back by m_busy in actIfIdle().
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

// The avatar circle: the title's initial on white at 18 %.
class InitialAvatar : public QWidget
{
public:
    explicit InitialAvatar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imIncomingCallAvatar"));
        setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    }
    void setInitial(const QString &initial)
    {
        m_initial = initial;
        setAccessibleName(initial);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 46));
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        painter.setFont(design::TextStyle{.size = 40, .weight = 600}.font());
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

QLabel *whiteLabel(const QString &objectName, design::TextStyle style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Without this QLabel guesses the format, and a chat title that looks like markup would be
    // shown as rich text instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

// The panel lies above the page's own messenger and may be gone a moment later: its notices go to the
// root messenger.
void showNotice(const QString &text)
{
    design::AppSnackBar::showWithMessenger(design::appRootScaffoldMessengerKey().currentState(), text,
                                           {.duration = kSnackDuration});
}

// The avatar of the call's conversation in the loaded list, trimmed; empty when not loaded or not there.
QString conversationAvatarUrl(state::ProviderContainer &container, qint64 conversationId)
{
    // Takes the list as it stands and does not wait for it to load, so opening the call is never
    // delayed for a picture.
    const auto conversations = container.read(imConversationsProvider);
    if (const auto *list = conversations.valueOrNull()) {
        for (const ImConversation &conversation : *list) {
            if (conversation.id == conversationId)
                return conversation.avatarUrl.trimmed();
        }
    }
    return {};
}

// The panel of a single call. It changes the invite state only through imIncomingCallProvider and
// never closes itself, so a finished action has to lower the busy layer for the case that the
// panel stays.
class IncomingCallPanel : public QWidget
{
public:
    IncomingCallPanel(state::ProviderContainer &container, ImIncomingInvite invite, const QImage &backdrop)
        : m_container(container)
        , m_invite(std::move(invite))
        , m_backdrop(imIncomingCallBackdrop(backdrop))
        , m_scope(container)
    {
        setObjectName(QStringLiteral("imIncomingCallPanel"));
        // Qt no longer clears the background before painting, so paintEvent() must cover the whole
        // rectangle in both of its branches.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Has to come before listen(): the listener calls showInvite(), which writes to the labels
        // created here.
        build();
        // The dispatcher fills in the title of the call after offering it.
        m_scope.listen(imIncomingCallProvider, [this](const std::optional<ImIncomingInvite> &invite) {
            // The panel stays with the call it was made for: a cleared invite or one with another
            // callId is ignored here. The last test skips the refresh when nothing differs.
            if (invite && invite->callId == m_invite.callId && *invite != m_invite) {
                m_invite = *invite;
                showInvite();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_backdrop.isNull()) {
            // Without a page picture a plain dark grey takes its place, under the same black of
            // alpha 133 that the backdrop image already contains. Change the two together, or the
            // panel's darkness will depend on whether a picture was available.
            painter.fillRect(rect(), QColor(0xFF1E1E24));
            painter.fillRect(rect(), QColor(0, 0, 0, 133));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the small image over the whole panel at paint time, so a resize needs no new
        // blur. The proportions follow the panel, not the picture.
        painter.drawImage(rect(), m_backdrop);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The busy layer belongs to no layout, so its size has to be set by hand to keep it over
        // the whole panel.
        m_busyLayer->setGeometry(rect());
    }

private:
    void showInvite()
    {
        m_title->setText(imIncomingCallTitle(m_invite));
        m_subtitle->setText(imIncomingCallSubtitle(m_invite));
        // The initial comes from the displayed title, not from chatTitle. A blank chat title
        // therefore gives "通", the first character of the default title, and not "?".
        m_avatar->setInitial(imIncomingCallInitial(imIncomingCallTitle(m_invite)));
    }

    void build()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto *top = new QHBoxLayout;
        top->setContentsMargins(12, 12, 12, 0);
        top->addStretch();
        auto *close = new RoundCallButton({.color = QColor(255, 255, 255, 30), .icon = design::Icon::close,
                                           .iconColor = QColor(255, 255, 255, 179), .diameter = kCloseButtonDiameter,
                                           .iconSize = 24},
                                          QString(), [this] { actIfIdle([this] { return _decline(); }); }, this);
        close->setObjectName(QStringLiteral("imIncomingCallClose"));
        close->setAccessibleName(QStringLiteral("拒绝"));
        top->addWidget(close);
        layout->addLayout(top);

        // Together with the stretch of 3 further down this shares out the spare height 2 to 3: of
        // 500 spare pixels, 200 go above the avatar and 300 below the subtitle.
        layout->addStretch(2);
        m_avatar = new InitialAvatar(this);
        layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
        layout->addSpacing(20);
        m_title = whiteLabel(QStringLiteral("imIncomingCallTitle"),
                             design::TextStyle{.size = 24, .weight = 600, .color = Qt::white}, this);
        m_title->setContentsMargins(24, 0, 24, 0);
        layout->addWidget(m_title);
        layout->addSpacing(8);
        m_subtitle = whiteLabel(QStringLiteral("imIncomingCallSubtitle"),
                                design::TextStyle{.size = 15, .color = QColor(255, 255, 255, 204)}, this);
        layout->addWidget(m_subtitle);
        showInvite();
        layout->addStretch(3);

        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(24, 0, 24, 32);
        auto *decline = new RoundCallButton({.color = QColor::fromRgba(kDeclineRed), .icon = design::Icon::callEnd},
                                            QStringLiteral("挂断"),
                                            [this] { actIfIdle([this] { return _decline(); }); }, this);
        decline->setObjectName(QStringLiteral("imIncomingCallDecline"));
        auto *accept = new RoundCallButton({.color = QColor::fromRgba(kAcceptGreen), .icon = design::Icon::call},
                                           QStringLiteral("接听"),
                                           [this] { actIfIdle([this] { return _accept(); }); }, this);
        accept->setObjectName(QStringLiteral("imIncomingCallAccept"));
        buttons->addStretch();
        buttons->addWidget(decline);
        buttons->addStretch();
        buttons->addWidget(accept);
        buttons->addStretch();
        layout->addLayout(buttons);

        // Navigation taps pass through the same check as the buttons, so a tab cannot be opened
        // while an answer or a decline is still running.
        auto *nav = new design::ImChromeAppBottomNav(
            [this](int index) { actIfIdle([this, index] { return _declineThenNavigate(index); }); }, 2, 0, this);
        nav->setObjectName(QStringLiteral("imIncomingCallNav"));
        design::bindImUnreadBadge(nav, m_scope, imConversationsProvider);
        layout->addWidget(nav);

        // Created after the other children, so it starts out above them, and kept out of the
        // layout so that it can cover them.
        m_busyLayer = new BusyLayer(this);
        m_busyLayer->hide();
    }

    // Starts an action unless one is in progress.
    void actIfIdle(const std::function<QCoro::Task<>()> &action)
    {
        // The flag is set by the action, not here. A QCoro task runs at once up to its first
        // suspension, and _accept() and _decline() call setBusy(true) before their first co_await,
        // so a second tap already finds it set. A new action must do the same.
        if (m_busy)
            return;
        // The lambdas passed in are not coroutines; they return the task of a member function. The
        // std::function may therefore be destroyed while the action is still suspended, which
        // would not hold for a lambda that itself used co_await.
        async::fireAndForget(action(), "im_incoming_call");
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        // Fits the layer to the panel's present size before it is shown.
        m_busyLayer->setGeometry(rect());
        m_busyLayer->setVisible(busy);
        if (busy)
            m_busyLayer->raise();
    }

    QCoro::Task<> _accept()
    {
        // The panel may be deleted during any co_await below. What is needed afterwards is held in
        // locals, which live in the coroutine's frame, and members are reached only through self
        // once it has been tested. The copy of the invite also keeps the ids fixed if the listener
        // replaces m_invite meanwhile.
        const auto self = navigation::ownerGuard(this);
        state::ProviderContainer &container = m_container;
        const ImIncomingInvite invite = m_invite;
        setBusy(true);
        // The ringer is silenced before the session is requested, so the sound does not go on for
        // as long as the network takes.
        auto stopping = container.read(imIncomingCallRingProvider)->stop();
        co_await stopping;
        container.notifier(imIncomingCallProvider).markRingSuppressedOnly(invite.callId);

        std::optional<webrtc::ImSfuSession> session;
        try {
            const ImRepository repository = container.read(imRepositoryProvider);
            auto asking = repository.getImCallSfuSession(invite.conversationId, invite.callId);
            session = co_await asking;
        } catch (...) {
            // The invite stays (finished, no longer ringing): the user may try again or decline.
            const QString reason = kit::actionFailureReason(std::current_exception());
            log::write(kPanelLogArea, u"accept_failed", {{"error", reason}});
            // Shown even when the panel has gone in the meantime, since the notice does not depend
            // on it; only the busy layer needs the guard.
            showNotice(QStringLiteral("无法接听：") + reason);
            if (self)
                self->setBusy(false);
            co_return;
        }
        // The panel disappeared while the session was being fetched, so the call page is not
        // opened even if the session is good. The invite is still dismissed.
        if (!self) {
            container.notifier(imIncomingCallProvider).dismiss(invite.callId);
            co_return;
        }
        // Both the address and the token are needed. A session with a wsUrl but an empty token
        // counts as none and ends in the notice below.
        if (session && !session->wsUrl.isEmpty() && !session->token.isEmpty()) {
            ImRtcCallRouteArgs args = imRtcCalleeRouteArgs(invite, *session);
            // The invite carries no picture address, so it is looked up in the conversation list;
            // it stays empty when the list is not loaded or lacks the conversation.
            args.avatarUrl = conversationAvatarUrl(container, invite.conversationId);
            // The push is not awaited, so the dismissal below follows at once instead of waiting
            // for the push's task to end. With no router the push is skipped and the invite is
            // dismissed all the same.
            if (const QPointer<navigation::AppRouter> router = container.read(imPushRouterProvider))
                async::fireAndForget(router->push(QStringLiteral("/im/rtc-call"), std::move(args)), "im_incoming_call");
            container.notifier(imIncomingCallProvider).dismiss(invite.callId);
            if (self)
                self->setBusy(false);
            co_return;
        }
        // The service did answer but gave nothing to connect to. Unlike after a failed request,
        // the invite goes, so this panel offers no second try.
        showNotice(QStringLiteral("无法接听：SFU 不可用"));
        container.notifier(imIncomingCallProvider).dismiss(invite.callId);
        if (self)
            self->setBusy(false);
    }

    QCoro::Task<> _decline()
    {
        const auto self = navigation::ownerGuard(this);
        state::ProviderContainer &container = m_container;
        const ImIncomingInvite invite = m_invite;
        setBusy(true);
        // The steps share one try block because the later ones depend on the earlier: when posting
        // the signal throws, the call log is not written. The failure goes to the log without a
        // notice to the user.
        try {
            auto stopping = container.read(imIncomingCallRingProvider)->stop();
            co_await stopping;
            const ImRepository repository = container.read(imRepositoryProvider);
            auto declining = repository.postCallSignal(invite.conversationId, invite.callId, QStringLiteral("decline"), {});
            co_await declining;
            auto logging = imSendCallLog(container, invite.conversationId, ImCallLogEnd::decline, invite.isVideo, 0);
            co_await logging;
        } catch (const std::exception &failure) {
            log::write(kPanelLogArea, u"decline_failed", {{"error", failure.what()}});
        }
        // Placed after the try block so that a failure caught above still removes the invite;
        // otherwise an unreachable service would keep the panel on screen.
        container.notifier(imIncomingCallProvider).dismiss(invite.callId);
        if (self)
            self->setBusy(false);
    }

    // Awaits _decline() directly, because actIfIdle() returns nothing to wait for. The tab opens
    // only after the signal and the call log have been tried, and also when they failed, since
    // _decline() catches those failures itself.
    QCoro::Task<> _declineThenNavigate(int index)
    {
        const auto self = navigation::ownerGuard(this);
        state::ProviderContainer &container = m_container;
        const QString path = imIncomingCallNavigationPath(index);
        auto declining = _decline();
        co_await declining;
        // The panel goes with the invite after this turn; it is still there now.
        if (!self)
            co_return;
        if (const QPointer<navigation::AppRouter> router = container.read(imPushRouterProvider))
            router->go(path);
    }

    state::ProviderContainer &m_container;
    ImIncomingInvite m_invite;
    // Blurred once in the constructor; painting only scales it.
    const QImage m_backdrop;
    InitialAvatar *m_avatar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    bool m_busy = false;
    BusyLayer *m_busyLayer = nullptr;
    // Declared last, so it is built after the members its listener uses and destroyed before them.
    state::ConsumerScope m_scope;
};

} // namespace

QWidget *imCreateIncomingCallPanel(state::ProviderContainer &container, const ImIncomingInvite &invite,
                                   const QImage &backdrop)
{
    // The panel is created without a parent, so the caller has to give it one or delete it.
    return new IncomingCallPanel(container, invite, backdrop);
}

QString imIncomingCallTitle(const ImIncomingInvite &invite)
{
    // Trimmed again here, so a title of blanks alone also falls back to the default text.
    const QString title = invite.chatTitle.trimmed();
    return title.isEmpty() ? QStringLiteral("通话邀请") : title;
}

QString imIncomingCallSubtitle(const ImIncomingInvite &invite)
{
    if (invite.isGroup)
        return invite.isVideo ? QStringLiteral("邀请你加入群视频") : QStringLiteral("邀请你加入群语音");
    return invite.isVideo ? QStringLiteral("邀请你视频通话") : QStringLiteral("邀请你语音通话");
}

QString imIncomingCallInitial(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // One character as the user sees it: a surrogate pair stays whole.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // "anna" gives "A". An emoji stored as two UTF-16 units is taken whole; cutting it after one
    // would leave half a character that cannot be drawn.
    return trimmed.left(length).toUpper();
}

QString imIncomingCallNavigationPath(int index)
{
    // The default branch serves index 0 as well as negative or unknown indexes, so an unexpected
    // tab leads to the start page.
    switch (index) {
    case 1: return QStringLiteral("/matching");
    case 2: return QStringLiteral("/im");
    case 3: return QStringLiteral("/meeting");
    case 4: return QStringLiteral("/evidence");
    default: return QStringLiteral("/");
    }
}

} // namespace velmora::im
