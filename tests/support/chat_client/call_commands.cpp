#include "call_commands.h"

#include "chat_client.h"
#include "command_loop.h"
#include "event_loop_waits.h"
#include "new_frames.h"
#include "screen_actions.h"

#include "app/im_incoming_call_layer.h"
#include "app/velmorax_app.h"
#include "core/navigation/app_router.h"
#include "core/navigation/page.h"
#include "core/async/fire_and_forget.h"
#include "core/state/provider_container.h"
#include "core/webrtc/video_renderer.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/theme_button.h"
#include "features/im/application/call_engine/im_rtc_call_engine.h"
#include "features/im/data/im_call_invite_payload.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/application/call_engine/im_rtc_call_route_builders.h"
#include "features/im/data/im_repository.h"
#include "features/im/call_screen/im_rtc_call_page.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// The call this process is in, held past the page so that its hang-up can be watched to the end.
std::shared_ptr<im::ImRtcCallEngine> &currentCall()
{
    static std::shared_ptr<im::ImRtcCallEngine> call;
    return call;
}

im::ImRtcCallPage *callPage(ChatClient &client)
{
    return qobject_cast<im::ImRtcCallPage *>(client.page());
}

QCoro::Task<> openCallPage(ChatClient &client, im::ImRtcCallRouteArgs args)
{
    const QString callId = args.callId;
    async::fireAndForget(client.app()->router().push(QStringLiteral("/im/rtc-call"), std::move(args)), "call-client");
    auto shown = waitUntil([&client] { return callPage(client) != nullptr; }, 10s);
    if (!co_await std::move(shown))
        throw std::runtime_error("the call page did not open");
    currentCall() = callPage(client)->engine();
    CommandLoop::print(QStringLiteral("call %1").arg(callId));
}

// The call offered to this process, once there is one (the one named `wanted`, when it names one: an
// earlier call may still be offered).
QCoro::Task<im::ImIncomingInvite> offeredCall(ChatClient &client, QString wanted)
{
    auto offered = waitUntil([&client, wanted] {
        const auto invite = client.container().read(im::imIncomingCallProvider);
        return invite && (wanted.isEmpty() || invite->callId == wanted);
    }, 20s);
    if (!co_await std::move(offered))
        throw std::runtime_error("no call was offered");
    co_return *client.container().read(im::imIncomingCallProvider);
}

// The average colour of a part of a frame.
QColor averageColour(const QImage &image, const QRect &area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            r += pixel.red();
            g += pixel.green();
            b += pixel.blue();
            ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The centres of the test pattern's quadrants, top left, top right, bottom left, bottom right (the moving
// bar runs below them).
QStringList quadrantColours(const QImage &image)
{
    QStringList colours;
    const int w = image.width(), h = image.height();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const int cx = w / 4 + column * w / 2, cy = h * 7 / 32 + row * h * 7 / 16;
            colours.append(averageColour(image, QRect(cx - w / 16, cy - h / 16, w / 8, h / 8)).name());
        }
    }
    return colours;
}

// The pictures of the other side: one-to-one the remote picture, a group call its tiles.
QList<webrtc::VideoRenderer *> remotePictures(ChatClient &client)
{
    QList<webrtc::VideoRenderer *> pictures;
    im::ImRtcCallPage *page = callPage(client);
    if (!page)
        return pictures;
    if (page->engine()->routeArgs().isGroup)
        return page->findChildren<webrtc::VideoRenderer *>(QStringLiteral("imRtcCallGroupTile"));
    if (auto *remote = page->findChild<webrtc::VideoRenderer *>(QStringLiteral("imRtcCallRemoteVideo")))
        pictures.append(remote);
    return pictures;
}

// The incoming-call panel while the root view shows one.
QWidget *incomingCallPanel(ChatClient &client)
{
    const app::ImIncomingCallLayer *layer = client.app() ? client.app()->incomingCallLayer() : nullptr;
    QWidget *panel = layer && layer->isVisible() ? layer->content() : nullptr;
    return panel && panel->isVisible() ? panel : nullptr;
}

bool picturesShowFrames(ChatClient &client, int count, quint64 frames)
{
    const QList<webrtc::VideoRenderer *> pictures = remotePictures(client);
    if (pictures.size() < count)
        return false;
    int showing = 0;
    for (webrtc::VideoRenderer *picture : pictures) {
        if (picture->stream() && picture->framesShown() >= frames && picture->videoWidth() > 0)
            ++showing;
    }
    return showing >= count;
}

} // namespace

QCoro::Task<bool> runCallCommand(ChatClient &client, QString command, QString argument)
{
    const QStringList words = argument.split(u' ', Qt::SkipEmptyParts);
    if (command == u"call-start") {
        // call-start CONVERSATION VIDEO(0|1) [MEMBER ...]: as the chat screen places a call; members make
        // it a group call with one invite each.
        if (words.size() < 2)
            throw std::runtime_error("call-start CONVERSATION VIDEO [MEMBER ...]");
        const qint64 conversationId = commandNumber(words[0]);
        const bool video = words[1] == u"1";
        QList<qint64> members;
        for (qsizetype i = 2; i < words.size(); ++i)
            members.append(commandNumber(words[i]));
        const bool group = !members.isEmpty();
        const QString callId = im::imNewRtcCallId();
        const im::ImRepository repository = client.container().read(im::imRepositoryProvider);
        auto fetching = repository.getImCallSfuSession(conversationId, callId);
        const std::optional<webrtc::ImSfuSession> session = co_await fetching;
        if (!session)
            throw std::runtime_error("no SFU session");
        const json::OrderedJsonObject payload = im::imCallInvitePayload(video, group, client.myUserId());
        if (group) {
            for (const qint64 member : members) {
                auto inviting = repository.postCallSignal(conversationId, callId, QStringLiteral("invite"), payload, member);
                co_await inviting;
            }
        } else {
            auto inviting = repository.postCallSignal(conversationId, callId, QStringLiteral("invite"), payload);
            co_await inviting;
        }
        const QString title = QStringLiteral("chat %1").arg(conversationId);
        auto opening = openCallPage(client, group ? im::imRtcGroupCallerRouteArgs(conversationId, title, QString(), members,
                                                                                 video, callId, *session)
                                                  : im::imRtcOneToOneCallerRouteArgs(conversationId, title, QString(),
                                                                                     video, callId, *session));
        co_await opening;
        co_return true;
    }
    if (command == u"call-opened") {
        // Waits for a call page that the client opened itself (a chat's call cell) and follows its call as
        // call-start does; prints "call <id>".
        auto shown = waitUntil([&client] { return callPage(client) != nullptr; }, 20s);
        if (!co_await std::move(shown))
            throw std::runtime_error("no call page opened");
        currentCall() = callPage(client)->engine();
        CommandLoop::print(QStringLiteral("call %1").arg(currentCall()->routeArgs().callId));
        co_return true;
    }
    if (command == u"call-accept") {
        // Waits for an offered call and takes it as the incoming-call panel does; prints "accepted <ns>"
        // at the tap, then "call <id>".
        // An argument names the call to wait for (an earlier call may still be offered).
        auto offered = offeredCall(client, argument.trimmed());
        const im::ImIncomingInvite invite = co_await std::move(offered);
        CommandLoop::print(QStringLiteral("accepted %1").arg(monotonicNs()));
        client.container().notifier(im::imIncomingCallProvider).dismiss(invite.callId);
        const im::ImRepository repository = client.container().read(im::imRepositoryProvider);
        auto fetching = repository.getImCallSfuSession(invite.conversationId, invite.callId);
        const std::optional<webrtc::ImSfuSession> session = co_await fetching;
        if (!session)
            throw std::runtime_error("no SFU session");
        auto opening = openCallPage(client, im::imRtcCalleeRouteArgs(invite, *session));
        co_await opening;
        co_return true;
    }
    if (command == u"call-panel") {
        // Waits until the incoming-call panel shows an offered call; prints "title <text>" and "kind <text>".
        auto shown = waitUntil([&client] { return incomingCallPanel(client) != nullptr; }, 20s);
        if (!co_await std::move(shown))
            throw std::runtime_error("no incoming-call panel");
        QWidget *panel = incomingCallPanel(client);
        CommandLoop::print(QStringLiteral("title %1").arg(visibleText(panel, QStringLiteral("imIncomingCallTitle"))));
        CommandLoop::print(QStringLiteral("kind %1").arg(visibleText(panel, QStringLiteral("imIncomingCallSubtitle"))));
        co_return true;
    }
    if (command == u"call-answer") {
        // Taps "接听" on the incoming-call panel and waits until the call page has opened; prints "call <id>".
        QWidget *panel = incomingCallPanel(client);
        auto *accept = panel ? panel->findChild<QWidget *>(QStringLiteral("imIncomingCallAccept")) : nullptr;
        const auto invite = client.container().read(im::imIncomingCallProvider);
        if (!accept || !invite)
            throw std::runtime_error("no incoming-call panel");
        QTest::mouseClick(accept, Qt::LeftButton, Qt::NoModifier, accept->rect().center());
        auto shown = waitUntil([&client] { return callPage(client) != nullptr; }, 20s);
        if (!co_await std::move(shown))
            throw std::runtime_error("the call page did not open");
        currentCall() = callPage(client)->engine();
        CommandLoop::print(QStringLiteral("call %1").arg(invite->callId));
        co_return true;
    }
    if (command == u"call-flowing") {
        // call-flowing N: waits until as many remote pictures as there are now have each shown N new frames
        // of a bound stream (a picture being bound again to a stream shows none until its stream delivers).
        const quint64 more = quint64(commandNumber(argument));
        const QList<webrtc::VideoRenderer *> pictures = remotePictures(client);
        if (pictures.isEmpty())
            throw std::runtime_error("no remote pictures");
        const NewFrames counted(pictures);
        auto flowing = waitUntil(
            [&client, counted, wanted = pictures.size(), more] {
                const QList<webrtc::VideoRenderer *> now = remotePictures(client);
                return std::count_if(now.cbegin(), now.cend(),
                                     [&](const webrtc::VideoRenderer *picture) { return counted.of(picture) >= more; })
                    >= wanted;
            },
            30s);
        if (!co_await std::move(flowing))
            throw std::runtime_error("the remote pictures stopped");
        co_return true;
    }
    if (command == u"screenshot") {
        // screenshot FILE: the window as the screen shows it (under an X server), else as it paints.
        QWidget *window = client.app() ? client.app()->window() : nullptr;
        if (!window)
            throw std::runtime_error("no window");
        auto painted = pause(600ms);
        co_await std::move(painted);
        const QPixmap shot = QGuiApplication::platformName() == u"xcb" && window->windowHandle()
                                 ? window->windowHandle()->screen()->grabWindow(window->winId())
                                 : window->grab();
        if (!shot.save(argument.trimmed()))
            throw std::runtime_error("cannot write " + argument.toStdString());
        co_return true;
    }
    if (command == u"call-decline") {
        // Waits for an offered call and refuses it: the "decline" signal, as the incoming-call panel sends it.
        // An argument names the call to wait for (an earlier call may still be offered).
        auto offered = offeredCall(client, argument.trimmed());
        const im::ImIncomingInvite invite = co_await std::move(offered);
        client.container().notifier(im::imIncomingCallProvider).dismiss(invite.callId);
        const im::ImRepository repository = client.container().read(im::imRepositoryProvider);
        auto declining = repository.postCallSignal(invite.conversationId, invite.callId, QStringLiteral("decline"), {});
        co_await declining;
        CommandLoop::print(QStringLiteral("call %1").arg(invite.callId));
        co_return true;
    }
    if (command == u"call-media") {
        // call-media N: waits until N pictures of the other side show frames; prints "first <ns>" when each
        // had its first, then per picture "video<TAB>stream id<TAB>WxH<TAB>quadrant colours".
        const int count = int(commandNumber(argument));
        auto first = waitUntil([&client, count] { return picturesShowFrames(client, count, 1); }, 30s);
        const std::optional<std::int64_t> firstAt = co_await std::move(first);
        if (!firstAt)
            throw std::runtime_error("no remote frames");
        CommandLoop::print(QStringLiteral("first %1").arg(*firstAt));
        auto more = waitUntil([&client, count] { return picturesShowFrames(client, count, 5); }, 30s);
        if (!co_await std::move(more))
            throw std::runtime_error("the remote pictures stopped");
        for (webrtc::VideoRenderer *picture : remotePictures(client)) {
            if (!picture->stream())
                continue;
            CommandLoop::print(QStringLiteral("video\t%1\t%2x%3\t%4")
                                   .arg(picture->stream()->id())
                                   .arg(picture->videoWidth())
                                   .arg(picture->videoHeight())
                                   .arg(quadrantColours(picture->grab().toImage()).join(u' ')));
        }
        co_return true;
    }
    if (command == u"call-status") {
        // "status <text>", "route <name>", "ended 0|1".
        const QString status = visibleText(callPage(client), QStringLiteral("imRtcCallStatus"));
        CommandLoop::print(QStringLiteral("status %1").arg(status.isEmpty() ? QStringLiteral("-") : status));
        CommandLoop::print(QStringLiteral("route %1").arg(client.routeName()));
        CommandLoop::print(QStringLiteral("ended %1").arg(currentCall() && currentCall()->ended() ? 1 : 0));
        co_return true;
    }
    if (command == u"call-mic") {
        // call-mic on|off: the microphone button when the switch is the other way; waits until the screen
        // holds it so.
        const bool on = argument == u"on";
        if (!on && argument != u"off")
            throw std::runtime_error("call-mic on|off");
        im::ImRtcCallPage *page = callPage(client);
        auto *button = page ? page->findChild<design::IconButton *>(QStringLiteral("imRtcCallMic")) : nullptr;
        if (!button)
            throw std::runtime_error("no call page with a microphone button");
        // The button shows the switch as it holds: the crossed-out microphone once muted.
        const QPointer<design::IconButton> guarded(button);
        const auto holds = [guarded, on] { return guarded && (guarded->glyph() == design::Icon::mic) == on; };
        if (!holds())
            button->click();
        auto switched = waitUntil(holds, 10s);
        if (!co_await std::move(switched))
            throw std::runtime_error("the microphone did not switch");
        co_return true;
    }
    if (command == u"call-hangup") {
        // Presses the end button and waits until the call has released everything and its page has gone.
        im::ImRtcCallPage *page = callPage(client);
        auto *button = page ? page->findChild<QAbstractButton *>(QStringLiteral("imRtcCallHangUp")) : nullptr;
        if (!button)
            throw std::runtime_error("no call page");
        button->click();
        auto done = waitUntil([&client] { return currentCall()->hungUp() && !callPage(client); }, 20s);
        if (!co_await std::move(done))
            throw std::runtime_error("the hang-up did not finish");
        co_return true;
    }
    if (command == u"call-ended") {
        // call-ended [SECONDS]: waits (20 s unless given) until the call has ended by itself (the other side,
        // the SFU, a failure) and its page has gone.
        const std::chrono::seconds limit(words.isEmpty() ? 20 : commandNumber(words[0]));
        auto done = waitUntil([&client] { return currentCall() && currentCall()->hungUp() && !callPage(client); }, limit);
        if (!co_await std::move(done))
            throw std::runtime_error("the call did not end");
        co_return true;
    }
    co_return false;
}

void endCallAtExit(std::chrono::milliseconds limit)
{
    const std::shared_ptr<im::ImRtcCallEngine> call = std::exchange(currentCall(), {});
    if (!call)
        return;
    call->pageDisposed();
    if (!QTest::qWaitFor([&call] { return call->hungUp(); }, int(limit.count())))
        std::fputs("The call's hang-up was still under way at exit\n", stderr);
}

} // namespace velmora::testing
