// velmora_chat_client --profile DIR --service URL --user NAME --password TEXT [--open LOCATION]
//                     [--manual-clock]
//
// One real client for tests and benchmarks that need several clients at once, or a client they can
// kill: the whole client in this process on the offscreen platform, with its own profile folder (the
// session, the preferences, the message caches and outboxes), against the service at URL. It signs in
// as NAME when the profile holds no session, opens LOCATION, prints "ready", then runs one command per
// line of standard input (see command_loop.cpp):
//
//   open LOCATION        push a page and wait until it shows
//   back                 pop the current page
//   location             "location <the router's current location>"
//   await NAME           wait for a widget on screen, by object name, shown and enabled: in the open
//                        dialog or sheet when there is one, else on the page
//   click NAME           wait for it, then click it in the middle
//   fill NAME TEXT       wait for a text field, then replace its text
//   send TEXT            type TEXT into the open chat's composer and press Enter; prints
//                        "entered <monotonic ns of the key press>"
//   send-shown TEXT      the same, answering as soon as the message's row shows: "shown <monotonic ns>"
//   rows                 the open chat's rows: "row<TAB>kind<TAB>flags<TAB>text" (flags: mine, pending,
//                        failed, local, or -)
//   await-row TEXT       wait for a message row with TEXT; prints "seen <monotonic ns>"
//   unread ID            the conversation list's row: "unread <n>" and "preview <text>"
//   conversations        the loaded conversation list: "conversation <id>" per row, in order
//   active               "active <id>" or "active none": the conversation open on screen
//   images               once some picture shows and none is still loading, each shown picture:
//                        "image<TAB>state<TAB>painted (1 or 0)<TAB>url"
//   header               the open chat's "title <text>" and "subtitle <text>"
//   outbox ID            the stored outbox: "entry<TAB>status<TAB>retries<TAB>seconds to the retry<TAB>text"
//   call-start CONV VIDEO [MEMBER ...]  place a call (0 or 1 for video; members make a group call),
//                        as the chat screen does; prints "call <id>"
//   call-accept [ID]     wait for an offered call (that one) and take it as the incoming-call panel does; prints
//                        "accepted <monotonic ns of the tap>" and "call <id>"
//   call-decline [ID]    wait for an offered call (that one) and refuse it with the "decline" signal; prints "call <id>"
//   call-media N         wait until N pictures of the other side show frames; prints "first <monotonic
//                        ns>", then "video<TAB>stream id<TAB>WxH<TAB>the pattern's four quadrant colours"
//   call-flowing N       wait until as many pictures of the other side as there are now each show N new
//                        frames of a bound stream
//   call-status          "status <text>" (as shown, "-" when nothing shows), "route <name>", "ended 0|1"
//   call-mic on|off      the call screen's microphone button when the switch is the other way; waits
//                        until the screen holds it so
//   call-hangup          press the end button and wait until the hang-up has finished
//   call-ended           wait until the call has ended by itself and its page has gone
//   meeting-join CONVERSATION CALL MIC CAM
//                        a meeting peer (MIC, CAM: 0 or 1) connected on that call's SFU session
//   meeting-media USER N wait until N frames of USER's video were decoded and USER's audio is heard;
//                        prints "frames <n>"
//   meeting-leave        dispose of the meeting peer
//   share-open           the meeting page's Share sheet from the control bar (expanded first)
//   share-pick SOURCE    pick that source ("screen:<n>", "window:<X id>") in the open screen-share picker
//                        and start sharing it
//   presenter-colour #RRGGBB   wait until the middle of the meeting page's presenter overlay shows that
//                        colour; prints "presenter <id>" and "overlay <w>x<h> <#rrggbb>"
// The meeting as a person takes part in it, through its pages and the control bar (meeting_page_commands.cpp):
//   meeting-start        a video meeting with a password from the hub's quick meeting, up to its pre-join
//                        page; prints "room <id>", "number <n>", "password <p>", "invitation <text>"
//   meeting-prejoin-join "Join" on the pre-join page, up to the in-meeting page
//   meeting-open-invite TEXT   an invitation joined from the clipboard through the invite landing page
//   meeting-join-number NUMBER PASSWORD   the hub's join sheet, then the password dialog
//   meeting-join-timed USER|all   "Join" on the pre-join page, the consent given at once, up to USER's first
//                        video frame shown (all: up to every other member's tile on screen showing its
//                        picture); prints "asked", "connected" and "first" <ns from the click>
//   meeting-shown        what the stage tells the SFU it shows: "shown <count> <user ids ascending>"
//   meeting-scroll-timed [up]  the gallery one row further down (or up), up to every tile that came into
//                        view showing its picture; prints "new <tiles>" (0: a row that showed a sliver before)
//                        and "first" <ns from the scroll>
//   meeting-consent yes|no     answer the consent; yes waits until the meeting has connected
//   meeting-mic on|off, meeting-camera on|off   the control bar's Mic or Video button when the switch is
//                        the other way; prints "clicked <monotonic ns before the click>"
//   meeting-watch-tile USER    from now on, read USER's gallery cell every 10 ms, keeping when each look began
//   meeting-tile-looks USER    every look the watched cell has shown, in order: "looks <look> ..."
//   meeting-tile USER LOOK     wait until the watched cell shows LOOK (video, placeholder, black or none, from
//                        its pixels); prints "look <LOOK> <monotonic ns when it began>"
//   meeting-state        "status" (the top bar's status line; "failure" when its failure line shows),
//                        "connected", "host", "mic", "camera", "sharing", "presenting", "members" as the
//                        in-meeting controller holds them, "speaking" as the stage's tiles show it
//   meeting-frames       without waiting, per member with a video renderer: "frames <id> <frames shown>
//                        <1 when a tile of the stage shows it, else 0>"
//   meeting-video USER|self N [offstage]  wait until a tile of the stage shows a member's video (or the own
//                        preview) and N more of its frames (offstage: wherever the tile is); prints
//                        "video <w>x<h> <frames in all>"
//   meeting-speaking USER      wait until USER's tile on the stage shows them speaking; prints "tile <name>"
//   meeting-overlay USER       wait until the stage lays USER's shared screen over itself with its video;
//                        prints "overlay <w>x<h>"
//   meeting-hand up|down       raise or lower the own hand from the More sheet
//   meeting-members      the members sheet's rows: "member <id><TAB>title<TAB>subtitle"
//   meeting-chat-send TEXT     send TEXT from the chat panel
//   meeting-chat [TEXT]  the chat panel's messages, once one with TEXT shows: "chat <id><TAB>user<TAB>text"
//   meeting-share-start, meeting-share-stop   present the picker's first screen from the Share sheet, or
//                        stop presenting there
//   meeting-presenting USER    wait until the room names USER (0: nobody) as its presenter
//   meeting-transfer USER      hand the host role to USER from the host's Leave
//   meeting-leave-room   a member's Leave, confirmed, up to the ended page
//   meeting-end          the host's Leave, "end for everyone", confirmed, up to the ended page
//   meeting-ended        wait for the ended page; prints its "headline", "reason" and "number" as shown
//                        (empty when hidden)
//   advance MS           move the manual clock on
//   idle MS              let the client run for a while
//   window WxH           resize the client's window (414x736 at the start)
//   played-peak FROM TO  the loudest 10 ms frame that the synthetic devices' speaker played between these
//                        monotonic times (ns): "peak <root mean square, int16 scale>", "frames <n>"
//   quit
//   exit STATUS          quit with that exit status
//   stderr TEXT          write TEXT to standard error
//
// Every command ends with "ok" or "error <why>". Texts are those on screen: a hidden label reads as empty.
// They are printed with \n, \t and \\ escaped. A failing start prints "error <why>" and exits with
// status 1.

#include "call_commands.h"
#include "chat_client.h"
#include "command_loop.h"
#include "event_loop_waits.h"

#include "app/velmorax_app.h"
#include "core/navigation/app_router.h"
#include "core/navigation/window_close_tasks.h"
#include "core/async/fire_and_forget.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/platform/plugin_names.h"
#include "support/settle_at_exit.h"

#ifdef VELMORA_CHAT_CLIENT_WEBRTC
#include "played_audio_device.h"
#include "plugins/webrtc/webrtc_service.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace velmora;

namespace {

QCoro::Task<> startAndOpen(testing::ChatClient &client, QString location)
{
    try {
        co_await client.start();
        if (!location.isEmpty()) {
            async::fireAndForget(client.app()->router().push(location), "chat-client");
            auto shown = testing::waitUntil(
                [&client, location] { return client.app()->router().currentLocation() == location && client.page(); },
                std::chrono::seconds(10));
            if (!co_await std::move(shown))
                throw std::runtime_error("did not open " + location.toStdString());
        }
        // Commands are read from now on.
        new testing::CommandLoop(client, qApp);
        testing::CommandLoop::print(QStringLiteral("ready"));
    } catch (const std::exception &failure) {
        testing::CommandLoop::print(QStringLiteral("error ") + QString::fromStdString(failure.what()));
        QCoreApplication::exit(1);
    }
}

// What closing velmorax's window runs before the window goes (a meeting's media release and leave), run
// to its end while the client is still there.
void runWindowCloseTasks(testing::ChatClient &client)
{
    const auto tasks = client.container().read(navigation::windowCloseTasksProvider);
    if (tasks->isEmpty())
        return;
    auto done = std::make_shared<bool>(false);
    async::fireAndForget([](std::shared_ptr<navigation::WindowCloseTasks> all, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await all->runAll();
        *finished = true;
    }(tasks, done), "chat-client");
    // runAll() ends by the safety limit at the latest; the margin covers a client on the manual clock.
    const auto limit = navigation::WindowCloseTasks::kSafetyLimit + std::chrono::seconds(5);
    if (!QTest::qWaitFor([&done] { return *done; }, int(limit.count())))
        std::fputs("The window's close tasks were still under way at exit\n", stderr);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No desktop notifications from a test client.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption profile(QStringLiteral("profile"), QStringLiteral("Profile folder"), QStringLiteral("dir"));
    const QCommandLineOption service(QStringLiteral("service"), QStringLiteral("Service address"), QStringLiteral("url"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Sign-in name"), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Sign-in password"),
                                      QStringLiteral("text"));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Location to open"), QStringLiteral("location"));
    const QCommandLineOption manualClock(QStringLiteral("manual-clock"), QStringLiteral("Time moves on advance only"));
    parser.addOptions({profile, service, user, password, open, manualClock});
    parser.process(application);
    if (!parser.isSet(profile) || !parser.isSet(service)) {
        testing::CommandLoop::print(QStringLiteral("error --profile and --service are required"));
        return 1;
    }
    const QDir profileDir(parser.value(profile));
    QDir().mkpath(profileDir.path());
    // Whatever the client keeps in the user's folders stays in the profile too.
    qputenv("XDG_DATA_HOME", profileDir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", profileDir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", profileDir.filePath(QStringLiteral("cache")).toUtf8());

    network::useHttpBackend(velmora_http_backend());
    testing::ChatClientOptions options;
    options.profileDir = parser.value(profile);
    options.serviceUrl = parser.value(service);
    options.user = parser.value(user);
    options.password = parser.value(password);
    options.manualClock = parser.isSet(manualClock);
#ifdef VELMORA_CHAT_CLIENT_WEBRTC
    // The devices and networks as the environment names them (VELMORA_CAMERA and so on); a synthetic
    // device's speaker is measured ("played-peak").
    auto *webRtc = new plugins::WebRtcService(&application, [] {
        const plugins::MediaSettings settings = plugins::MediaSettings::fromEnvironment();
        return std::make_shared<plugins::WebRtcEngine>(settings, testing::playedAudioDeviceFactory(settings));
    });
    options.registerPlugins = [webRtc](platform::PluginRegistry &registry) {
        registry.add(QString(platform::kWebRtcPlugin), webRtc);
    };
#endif
    auto client = std::make_unique<testing::ChatClient>(options);
    async::fireAndForget(startAndOpen(*client, parser.value(open)), "chat-client");
    const int status = application.exec();
    // The client ends while the event loop can still run what its end queues (the router completes
    // the pushes of its pages, pages and their coroutines wind down) and its last file changes land:
    // the sanitizer build's leak check at exit then reports only what nothing would ever free.
    delete application.findChild<testing::CommandLoop *>(); // reads no more commands for the client
    testing::endCallAtExit(std::chrono::seconds(5));
    if (client->app())
        runWindowCloseTasks(*client);
    client.reset();
    testing::settleWorkAtExit();
    return status;
}
