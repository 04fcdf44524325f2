#include "meeting_page_commands.h"

#include "chat_client.h"
#include "command_loop.h"
#include "event_loop_waits.h"
#include "meeting_tile_watch.h"
#include "new_frames.h"
#include "screen_actions.h"

#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/page.h"
#include "core/state/provider_container.h"
#include "core/webrtc/video_renderer.h"
#include "design_system/components/modal_host.h"
#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/in_call/chat/meeting_chat_live_panel.h"
#include "features/meeting/in_call/meeting_in_call_page.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_presenter_overlay.h"
#include "features/meeting/in_call/stage/meeting_stage_tile.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"
#include "features/meeting/lobby/meeting_ended_page.h"
#include "features/meeting/lobby/meeting_hub_page.h"
#include "l10n/active_localization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace velmora::testing {

QCoro::Task<> clickControl(ChatClient &client, QString control)
{
    const QString name = u"meetingControl:"_s + control;
    if (!usableOnScreen(client, name)) {
        auto expanding = clickOnScreen(client, u"meetingControlsPeekBar"_s);
        co_await expanding;
    }
    auto clicking = clickOnScreen(client, name);
    co_await clicking;
}

namespace {

using namespace std::chrono_literals;

// Long enough for a sanitized client on a busy machine to connect a meeting.
constexpr std::chrono::milliseconds kMeetingWait = 30s;

void failWith(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

template<typename PageType>
PageType *pageAs(ChatClient &client)
{
    return qobject_cast<PageType *>(client.page());
}

template<typename PageType>
QCoro::Task<PageType *> awaitPage(ChatClient &client, const char *what, std::chrono::milliseconds timeout = kMeetingWait)
{
    auto shown = waitUntil([&client] { return pageAs<PageType>(client) != nullptr; }, timeout);
    if (!co_await std::move(shown))
        failWith(u"no %1 page: on %2"_s.arg(QLatin1StringView(what), client.routeName()));
    co_return pageAs<PageType>(client);
}

// The in-meeting page shown now, watched; throws when none is.
QPointer<meeting::MeetingInCallPage> meetingPage(ChatClient &client)
{
    auto *page = pageAs<meeting::MeetingInCallPage>(client);
    if (!page)
        failWith(u"not in a meeting: on "_s + client.routeName());
    return page;
}

meeting::MeetingRoomController &controllerOf(ChatClient &client)
{
    return meetingPage(client)->controller();
}

QCoro::Task<> waitFor(std::function<bool()> done, QString what, std::chrono::milliseconds timeout = kMeetingWait)
{
    auto waiting = waitUntil(std::move(done), timeout);
    if (!co_await std::move(waiting))
        failWith(u"timed out waiting for "_s + what);
}

// Waits until no sheet or dialog is open above the page.
QCoro::Task<> awaitNoModal(ChatClient &client)
{
    design::ModalHost *modals = client.app()->modalHost();
    auto closing = waitFor([modals] { return !modals || modals->count() == 0; }, u"the sheet to close"_s, 10s);
    co_await closing;
}

QCoro::Task<meeting::MeetingHubPage *> openHub(ChatClient &client)
{
    if (auto *hub = pageAs<meeting::MeetingHubPage>(client))
        co_return hub;
    async::fireAndForget(client.app()->router().push(u"/meeting"_s), "chat-client");
    auto opening = awaitPage<meeting::MeetingHubPage>(client, "hub", 10s);
    co_return co_await opening;
}

const meeting::MeetingMemberRow *memberRow(const meeting::MeetingRoomController &controller, qint64 userId)
{
    const auto &rows = controller.memberRows();
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [userId](const auto &row) { return row.userId == userId; });
    return found == rows.cend() ? nullptr : &*found;
}

// The renderer of a member's video, or the own preview for "self".
webrtc::VideoRenderer *rendererOf(const meeting::MeetingRoomController &controller, const QString &who)
{
    if (who == u"self")
        return controller.localRenderer();
    return controller.galleryRenderer(commandNumber(who));
}

// The stage's tile of a member, shown; null when none shows.
meeting::MeetingStageTileWidget *tileOf(meeting::MeetingInCallPage *page, qint64 userId)
{
    for (auto *tile : page->stage().findChildren<meeting::MeetingStageTileWidget *>()) {
        const meeting::MeetingStageTile &shown = tile->view().tile;
        if (tile->isVisible() && (shown.memberUid == userId || (!shown.memberUid && shown.rtcUid == userId)))
            return tile;
    }
    return nullptr;
}

// The tiles of other members that the video stage has on screen now.
QList<const meeting::MeetingStageTileWidget *> othersOnScreen(meeting::MeetingInCallPage *page)
{
    QList<const meeting::MeetingStageTileWidget *> others;
    for (const meeting::MeetingStageTileWidget *tile : page->stage().videoStage()->shownTiles()) {
        if (!tile->view().tile.isSelf && tile->view().tile.memberUid)
            others.append(tile);
    }
    return others;
}

// Whether a tile of the stage shows that renderer's video now.
bool tileShowing(meeting::MeetingInCallPage *page, const webrtc::VideoRenderer *renderer)
{
    const auto tiles = page->stage().findChildren<meeting::MeetingStageTileWidget *>();
    return std::any_of(tiles.cbegin(), tiles.cend(),
                       [renderer](const auto *tile) { return tile->isVisible() && tile->view().video == renderer; });
}

meeting::MeetingChatLivePanel *chatPanel(ChatClient &client)
{
    return client.page() ? client.page()->findChild<meeting::MeetingChatLivePanel *>() : nullptr;
}

QCoro::Task<meeting::MeetingChatLivePanel *> openChat(ChatClient &client)
{
    if (auto *panel = chatPanel(client))
        co_return panel;
    auto clicking = clickControl(client, u"chat"_s);
    co_await clicking;
    auto opened = waitFor([&client] { return chatPanel(client) != nullptr; }, u"the chat panel"_s, 10s);
    co_await opened;
    co_return chatPanel(client);
}

// The object name of an action sheet's entry with that title.
QString sheetEntry(const QString &title)
{
    return u"sheetEntry:"_s + title;
}

QCoro::Task<> awaitConnected(ChatClient &client)
{
    const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
    auto connected = waitFor([page] {
        return !page || page->controller().rtcReady() || page->controller().connectError().has_value();
    }, u"the meeting to connect"_s);
    co_await connected;
    if (!page)
        failWith(u"the meeting page closed"_s);
    if (page->controller().connectError())
        failWith(u"the meeting did not connect: "_s + *page->controller().connectError());
}

// The tile watches by member user id (meeting-watch-tile), each owned by the page it watches.
QMap<qint64, QPointer<TileLookWatch>> &tileWatches()
{
    static QMap<qint64, QPointer<TileLookWatch>> watches;
    return watches;
}

void printState(meeting::MeetingInCallPage *page)
{
    const meeting::MeetingRoomController &controller = page->controller();
    QStringList members;
    for (const auto &row : controller.memberRows())
        members << QString::number(row.userId);
    // Who the stage's tiles show speaking.
    QStringList speaking;
    for (const auto *tile : page->stage().findChildren<meeting::MeetingStageTileWidget *>()) {
        const meeting::MeetingStageTile &shown = tile->view().tile;
        if (tile->isVisible() && shown.speaking)
            speaking << QString::number(shown.memberUid.value_or(shown.rtcUid.value_or(0)));
    }
    speaking.removeDuplicates();
    std::sort(speaking.begin(), speaking.end());
    const auto &room = controller.room();
    CommandLoop::print(u"status "_s + escapedLine(visibleText(page, u"meetingInCallStatus"_s)));
    if (const QString failure = visibleText(page, u"meetingTopBarError"_s); !failure.isEmpty())
        CommandLoop::print(u"failure "_s + escapedLine(failure));
    CommandLoop::print(u"connected %1"_s.arg(controller.rtcReady() ? 1 : 0));
    CommandLoop::print(u"host %1"_s.arg(controller.isHost() ? 1 : 0));
    CommandLoop::print(u"mic %1"_s.arg(controller.micOn() ? 1 : 0));
    CommandLoop::print(u"camera %1"_s.arg(controller.camOn() ? 1 : 0));
    CommandLoop::print(u"sharing %1"_s.arg(controller.sharingScreen() ? 1 : 0));
    CommandLoop::print(u"presenting %1"_s.arg(room ? room->presentingUserId : 0));
    CommandLoop::print(u"members "_s + members.join(u' '));
    CommandLoop::print(u"speaking "_s + speaking.join(u' '));
}

} // namespace

QCoro::Task<bool> runMeetingPageCommand(ChatClient &client, QString command, QString argument)
{
    const QStringList words = argument.split(u' ', Qt::SkipEmptyParts);
    if (command == u"meeting-start") {
        // A video meeting from the hub's quick meeting, open to anyone with its password: waits for the
        // pre-join page and prints what it shows: "room <id>", "number <n>", "password <p>",
        // "invitation <text>".
        auto opening = openHub(client);
        co_await opening;
        auto starting = clickThrough(client, {u"meetingHubQuick"_s, u"meetingQuickVideo"_s, u"meetingStartOptionsStart"_s});
        co_await starting;
        auto ready = awaitOnScreen(client, u"meetingPrejoinJoin"_s, kMeetingWait);
        co_await ready;
        navigation::Page *prejoin = client.page();
        const QUrl location(client.app()->router().currentLocation());
        CommandLoop::print(u"room "_s + QUrlQuery(location).queryItemValue(u"roomId"_s));
        CommandLoop::print(u"number "_s + visibleText(prejoin, u"meetingPrejoinCode"_s));
        CommandLoop::print(u"password "_s + visibleText(prejoin, u"meetingPrejoinKnownPassword"_s));
        CommandLoop::print(u"invitation "_s + escapedLine(visibleText(prejoin, u"meetingPrejoinInvitation"_s)));
        co_return true;
    }
    if (command == u"meeting-prejoin-join") {
        // "Join" on the pre-join page; waits for the in-meeting page.
        auto joining = clickOnScreen(client, u"meetingPrejoinJoin"_s);
        co_await joining;
        auto entering = awaitPage<meeting::MeetingInCallPage>(client, "in-meeting");
        co_await entering;
        co_return true;
    }
    if (command == u"meeting-open-invite") {
        // meeting-open-invite TEXT: an invitation (a link, and a password beside it) copied and joined from
        // the hub's join sheet: the invite landing page, then the in-meeting page. TEXT as "invitation"
        // printed it, escapes and all.
        QString text = argument;
        text.replace(u"\\n"_s, u"\n"_s).replace(u"\\t"_s, u"\t"_s).replace(u"\\\\"_s, u"\\"_s);
        QGuiApplication::clipboard()->setText(text);
        auto opening = openHub(client);
        co_await opening;
        auto joining = clickThrough(client, {u"meetingHubJoin"_s, u"meetingJoinSheetFromClipboard"_s});
        co_await joining;
        auto entering = awaitPage<meeting::MeetingInCallPage>(client, "in-meeting");
        co_await entering;
        co_return true;
    }
    if (command == u"meeting-join-number") {
        // meeting-join-number NUMBER PASSWORD: the hub's join sheet, then the password dialog.
        if (words.size() != 2)
            failWith(u"meeting-join-number NUMBER PASSWORD"_s);
        auto opening = openHub(client);
        co_await opening;
        auto sheet = clickOnScreen(client, u"meetingHubJoin"_s);
        co_await sheet;
        auto number = fillOnScreen(client, u"meetingJoinSheetField"_s, words[0]);
        co_await number;
        auto lookingUp = clickOnScreen(client, u"meetingJoinSheetJoin"_s);
        co_await lookingUp;
        auto password = fillOnScreen(client, u"meetingJoinPasswordField"_s, words[1]);
        co_await password;
        auto joining = clickOnScreen(client, u"meetingJoinPasswordJoin"_s);
        co_await joining;
        auto entering = awaitPage<meeting::MeetingInCallPage>(client, "in-meeting");
        co_await entering;
        co_return true;
    }
    if (command == u"meeting-join-timed") {
        // meeting-join-timed USER|all: "Join" on the pre-join page, the consent given as soon as it is asked,
        // up to the first frame of USER's video shown (all: every other member's tile on screen showing its
        // picture); prints, in ns from the click, when the consent was asked ("asked"), the meeting connected
        // ("connected") and the frame showed ("first").
        const bool all = argument == u"all";
        const qint64 userId = all ? 0 : commandNumber(argument);
        auto finding = awaitOnScreen(client, u"meetingPrejoinJoin"_s);
        QWidget *join = co_await finding;
        const std::int64_t clickedAt = monotonicNs();
        clickWidget(join);
        auto entering = awaitPage<meeting::MeetingInCallPage>(client, "in-meeting");
        QPointer<meeting::MeetingInCallPage> page(co_await entering);
        auto asking = awaitOnScreen(client, u"confirmDialogConfirm"_s, kMeetingWait);
        QWidget *consent = co_await asking;
        const std::int64_t askedAt = monotonicNs();
        clickWidget(consent);
        auto connecting = waitUntil([page] { return page && page->controller().rtcReady(); }, kMeetingWait);
        const std::optional<std::int64_t> connectedAt = co_await connecting;
        const auto framed = [page, userId, all] {
            if (page && all) {
                const auto others = othersOnScreen(page);
                return !others.isEmpty()
                       && std::all_of(others.cbegin(), others.cend(), [](const auto *tile) { return tile->showsVideo(); });
            }
            const webrtc::VideoRenderer *renderer = page ? page->controller().galleryRenderer(userId) : nullptr;
            return renderer && renderer->framesShown() > 0;
        };
        auto waiting = waitUntil(framed, kMeetingWait);
        const std::optional<std::int64_t> shownAt = co_await waiting;
        if (!shownAt)
            failWith(u"no frame of %1"_s.arg(all ? u"every tile on screen"_s : QString::number(userId)));
        CommandLoop::print(u"asked %1"_s.arg(askedAt - clickedAt));
        CommandLoop::print(u"connected %1"_s.arg(connectedAt ? *connectedAt - clickedAt : -1));
        CommandLoop::print(u"first %1"_s.arg(*shownAt - clickedAt));
        co_return true;
    }
    if (command == u"meeting-shown") {
        // meeting-shown: what the stage tells the SFU it shows.
        const QSet<qint64> shown = meetingPage(client)->stage().shownVideoUserIds();
        QList<qint64> ids(shown.cbegin(), shown.cend());
        std::sort(ids.begin(), ids.end());
        QStringList texts;
        for (const qint64 id : ids)
            texts.append(QString::number(id));
        CommandLoop::print(u"shown %1 %2"_s.arg(ids.size()).arg(texts.join(u' ')));
        co_return true;
    }
    if (command == u"meeting-scroll-timed") {
        // meeting-scroll-timed [up]: the gallery one row further down (or up), timed up to every tile that came
        // into view showing its picture; "new 0" when only tiles that showed a sliver before came in.
        const bool up = argument == u"up";
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        meeting::MeetingTileScroller *grid = page->stage().videoStage()->gallery()->grid();
        const QList<const meeting::MeetingStageTileWidget *> before = othersOnScreen(page);
        QSet<qint64> seen;
        int row = 0; // the smallest step down from the first tile on screen to another
        for (const auto *tile : before) {
            seen.insert(*tile->view().tile.memberUid);
            const int step = tile->box().top() - before.front()->box().top();
            if (step > 0 && (row == 0 || step < row))
                row = step;
        }
        if (up)
            row = -row;
        if (before.isEmpty() || row == 0 || grid->offset() + row > grid->maxOffset() || grid->offset() + row < 0)
            failWith(u"no row to scroll to"_s);
        const std::int64_t scrolledAt = monotonicNs();
        grid->setOffset(grid->offset() + row);
        const auto arrived = [page, seen] {
            if (!page)
                return false;
            // A row that showed a sliver already brings nothing new (its video came with the sliver).
            const auto others = othersOnScreen(page);
            return std::all_of(others.cbegin(), others.cend(), [&seen](const auto *tile) {
                return seen.contains(*tile->view().tile.memberUid) || tile->showsVideo();
            });
        };
        auto waiting = waitUntil(arrived, kMeetingWait);
        const std::optional<std::int64_t> shownAt = co_await waiting;
        if (!shownAt) {
            QStringList fresh;
            for (const auto *tile : page ? othersOnScreen(page) : QList<const meeting::MeetingStageTileWidget *>()) {
                if (!seen.contains(*tile->view().tile.memberUid))
                    fresh.append(u"%1:%2"_s.arg(*tile->view().tile.memberUid).arg(tile->showsVideo() ? u"video"_s : u"none"_s));
            }
            failWith(u"the tiles scrolled into view showed no picture: "_s + fresh.join(u' '));
        }
        int fresh = 0;
        for (const auto *tile : othersOnScreen(page))
            fresh += seen.contains(*tile->view().tile.memberUid) ? 0 : 1;
        CommandLoop::print(u"new %1"_s.arg(fresh));
        CommandLoop::print(u"first %1"_s.arg(*shownAt - scrolledAt));
        co_return true;
    }
    if (command == u"meeting-consent") {
        // meeting-consent yes|no: answers the question before media are captured; with yes, waits until
        // the meeting has connected.
        const bool yes = argument == u"yes";
        auto answering = clickOnScreen(client, yes ? u"confirmDialogConfirm"_s : u"confirmDialogCancel"_s);
        co_await answering;
        if (yes) {
            auto connecting = awaitConnected(client);
            co_await connecting;
        }
        co_return true;
    }
    if (command == u"meeting-mic" || command == u"meeting-camera") {
        // meeting-mic on|off, meeting-camera on|off: the control bar's Mic or Video button when the switch
        // is the other way; waits until the controller holds it so.
        const bool on = argument == u"on";
        const bool mic = command == u"meeting-mic";
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        const auto holds = [page, mic, on] {
            return page && (mic ? page->controller().micOn() : page->controller().camOn()) == on;
        };
        const std::int64_t clickedAt = monotonicNs();
        if (!holds()) {
            auto clicking = clickControl(client, mic ? u"mic"_s : u"video"_s);
            co_await clicking;
        }
        auto switched = waitFor(holds, u"the switch"_s, 10s);
        co_await switched;
        CommandLoop::print(u"clicked %1"_s.arg(clickedAt));
        co_return true;
    }
    if (command == u"meeting-watch-tile") {
        // meeting-watch-tile USER: from now on, reads USER's gallery cell every 10 ms and keeps when each of
        // its looks began (meeting-tile).
        const qint64 userId = commandNumber(argument);
        meeting::MeetingInCallPage *page = meetingPage(client);
        delete tileWatches().value(userId);
        tileWatches().insert(userId, new TileLookWatch(page, userId, page));
        co_return true;
    }
    if (command == u"meeting-tile-looks") {
        // meeting-tile-looks USER: every look the watched cell of USER has shown, in order ("looks none video").
        const QPointer<TileLookWatch> watch = tileWatches().value(commandNumber(argument));
        if (!watch)
            failWith(u"no watch on %1: meeting-watch-tile first"_s.arg(argument));
        CommandLoop::print(u"looks "_s + watch->looks().join(u' '));
        co_return true;
    }
    if (command == u"meeting-tile") {
        // meeting-tile USER LOOK: waits until the watched cell of USER shows LOOK ("video", "placeholder",
        // "black", "none"); prints "look <LOOK> <monotonic ns when the cell began to show it>".
        if (words.size() != 2)
            failWith(u"meeting-tile USER LOOK"_s);
        const QPointer<TileLookWatch> watch = tileWatches().value(commandNumber(words[0]));
        if (!watch)
            failWith(u"no watch on %1: meeting-watch-tile first"_s.arg(words[0]));
        const QString wanted = words[1];
        auto shown = waitFor([watch, wanted] { return !watch || watch->look() == wanted; },
                             u"the look %1 of %2"_s.arg(wanted, words[0]));
        co_await shown;
        if (!watch)
            failWith(u"the meeting page went"_s);
        CommandLoop::print(u"look %1 %2"_s.arg(watch->look()).arg(watch->lookSince()));
        co_return true;
    }
    if (command == u"meeting-state") {
        printState(meetingPage(client));
        co_return true;
    }
    if (command == u"meeting-frames") {
        // Without waiting: per member with a video renderer, "frames <user id> <frames shown> <1 when a
        // tile of the stage shows it, else 0>".
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        for (const qint64 userId : page->controller().galleryRendererUserIds()) {
            const webrtc::VideoRenderer *renderer = page->controller().galleryRenderer(userId);
            if (!renderer)
                continue;
            CommandLoop::print(
                u"frames %1 %2 %3"_s.arg(userId).arg(renderer->framesShown()).arg(tileShowing(page, renderer) ? 1 : 0));
        }
        co_return true;
    }
    if (command == u"meeting-video") {
        // meeting-video USER|self FRAMES [offstage]: waits until a tile of the stage shows the member's video
        // (or the own preview) and that many more of its frames were shown; prints "video <width>x<height>
        // <frames shown in all>". With "offstage", the frames count wherever the tile is (scrolled out of
        // the gallery's view, its renderer still takes them).
        if (words.size() != 2 && !(words.size() == 3 && words[2] == u"offstage"))
            failWith(u"meeting-video USER|self FRAMES [offstage]"_s);
        const bool onStage = words.size() == 2;
        const QString who = words[0];
        const quint64 wanted = quint64(commandNumber(words[1]));
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        // The renderer may be made again (a member's stream returning): count on whichever shows now.
        const NewFrames counted({rendererOf(page->controller(), who)});
        const auto shown = [page, who, counted, wanted, onStage] {
            webrtc::VideoRenderer *renderer = page ? rendererOf(page->controller(), who) : nullptr;
            if (!renderer || (onStage && !tileShowing(page, renderer)))
                return false;
            return counted.of(renderer) >= wanted;
        };
        auto framesShown = waitFor(shown, u"%1 frames of %2 on the stage"_s.arg(wanted).arg(who));
        co_await framesShown;
        webrtc::VideoRenderer *renderer = page ? rendererOf(page->controller(), who) : nullptr;
        if (!renderer)
            failWith(u"the video of %1 went before it could be read"_s.arg(who));
        CommandLoop::print(u"video %1x%2 %3"_s.arg(renderer->videoWidth()).arg(renderer->videoHeight()).arg(renderer->framesShown()));
        co_return true;
    }
    if (command == u"meeting-speaking") {
        // meeting-speaking USER: waits until the member's tile on the stage shows them speaking; prints
        // "tile <its name line>".
        const qint64 userId = commandNumber(argument);
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        QPointer<meeting::MeetingStageTileWidget> speaking;
        auto speakingShown = waitFor([page, userId, &speaking] {
            speaking = page ? tileOf(page, userId) : nullptr;
            return speaking && speaking->view().tile.speaking;
        }, u"%1 to speak"_s.arg(userId));
        co_await speakingShown;
        if (speaking)
            CommandLoop::print(u"tile "_s + escapedLine(speaking->nameLine()));
        co_return true;
    }
    if (command == u"meeting-overlay") {
        // meeting-overlay USER: waits until the stage lays USER's shared screen over itself, expanded and
        // with their video; prints "overlay <width>x<height>" of that video.
        const qint64 userId = commandNumber(argument);
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        const auto overlaid = [page, userId] {
            if (!page)
                return false;
            const meeting::MeetingRoomController &controller = page->controller();
            const meeting::MeetingPresenterOverlay *overlay = page->stage().presenterOverlay();
            return controller.room() && controller.room()->presentingUserId == userId && overlay
                   && overlay->isVisible() && overlay->expanded() && overlay->hasPresenterVideo();
        };
        auto showing = waitFor(overlaid, u"the shared screen of %1"_s.arg(userId));
        co_await showing;
        const webrtc::VideoRenderer *renderer = page->controller().galleryRenderer(userId);
        CommandLoop::print(u"overlay %1x%2"_s.arg(renderer ? renderer->videoWidth() : 0).arg(renderer ? renderer->videoHeight() : 0));
        co_return true;
    }
    if (command == u"meeting-hand") {
        // meeting-hand up|down: from the More sheet; waits until the room lists the own hand so.
        const bool up = argument == u"up";
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        auto more = clickControl(client, u"more"_s);
        co_await more;
        auto hand = clickOnScreen(client, up ? u"meetingMoreRaiseHand"_s : u"meetingMoreLowerHand"_s);
        co_await hand;
        const qint64 me = client.myUserId();
        auto listed = waitFor([page, me, up] {
            const meeting::MeetingMemberRow *row = page ? memberRow(page->controller(), me) : nullptr;
            return row && row->handRaised == up;
        }, u"the hand"_s);
        co_await listed;
        co_return true;
    }
    if (command == u"meeting-members") {
        // Opens the members sheet and prints its rows once loaded: "member <id><TAB>title<TAB>subtitle";
        // then closes it.
        auto members = clickControl(client, u"members"_s);
        co_await members;
        auto opened = awaitOnScreen(client, u"meetingMembersCount"_s);
        co_await opened;
        auto loaded = waitFor([&client] { return !usableOnScreen(client, u"meetingMembersLoading"_s); }, u"the members"_s);
        co_await loaded;
        QWidget *sheet = client.app()->modalHost()->topContent();
        for (QWidget *row : sheet->findChildren<QWidget *>()) {
            if (!row->objectName().startsWith(u"meetingMember:"_s) || row->isHidden())
                continue; // a hidden row waits to show another member
            CommandLoop::print(u"member %1\t%2\t%3"_s.arg(row->objectName().section(u':', 1),
                                                          escapedLine(visibleText(row, u"meetingMemberTitle"_s)),
                                                          escapedLine(visibleText(row, u"meetingMemberSubtitle"_s))));
        }
        auto closing = clickOnScreen(client, u"meetingMembersClose"_s);
        co_await closing;
        auto closed = awaitNoModal(client);
        co_await closed;
        co_return true;
    }
    if (command == u"meeting-chat-send") {
        // meeting-chat-send TEXT: in the chat panel (opened when closed); waits until the panel lists it.
        auto opening = openChat(client);
        meeting::MeetingChatLivePanel *panel = co_await opening;
        auto typing = fillOnScreen(client, u"meetingChatInput"_s, argument);
        co_await typing;
        auto sending = clickOnScreen(client, u"meetingChatSend"_s);
        co_await sending;
        const qint64 me = client.myUserId();
        QPointer<meeting::MeetingChatLivePanel> held(panel);
        auto sent = waitFor([held, me, argument] {
            if (!held)
                return false;
            const auto &rows = held->timeline().rows();
            return std::any_of(rows.cbegin(), rows.cend(),
                               [&](const auto &row) { return row.userId == me && row.content == argument; });
        }, u"the sent message"_s);
        co_await sent;
        co_return true;
    }
    if (command == u"meeting-chat") {
        // meeting-chat [TEXT]: the chat panel's messages (opened when closed), after waiting for one with
        // TEXT when given: "chat <id><TAB>user id<TAB>text".
        auto opening = openChat(client);
        QPointer<meeting::MeetingChatLivePanel> panel(co_await opening);
        if (!argument.isEmpty()) {
            auto arrived = waitFor([panel, argument] {
                if (!panel)
                    return false;
                const auto &rows = panel->timeline().rows();
                return std::any_of(rows.cbegin(), rows.cend(), [&](const auto &row) { return row.content == argument; });
            }, u"the message"_s);
            co_await arrived;
        }
        if (!panel)
            failWith(u"the chat panel closed"_s);
        for (const auto &row : panel->timeline().rows())
            CommandLoop::print(u"chat %1\t%2\t%3"_s.arg(row.id).arg(row.userId).arg(escapedLine(row.content)));
        co_return true;
    }
    if (command == u"meeting-share-start") {
        // The Share sheet's "share screen", the picker's first source, "start"; waits until the room names
        // the user as the presenter.
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        auto sheet = clickControl(client, u"share"_s);
        co_await sheet;
        auto picking = clickThrough(client, {u"meetingShareScreen"_s, u"screenSharePickerRow"_s, u"screenSharePickerStart"_s});
        co_await picking;
        const qint64 me = client.myUserId();
        auto presenting = waitFor([page, me] {
            return page && page->controller().sharingScreen() && page->controller().room()
                   && page->controller().room()->presentingUserId == me;
        }, u"the room to name the presenter"_s);
        co_await presenting;
        co_return true;
    }
    if (command == u"meeting-share-stop") {
        // The Share sheet's "share screen" again, which stops it.
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        auto sheet = clickControl(client, u"share"_s);
        co_await sheet;
        auto screen = clickOnScreen(client, u"meetingShareScreen"_s);
        co_await screen;
        auto stopped = waitFor([page] { return page && !page->controller().sharingScreen(); }, u"the share to stop"_s);
        co_await stopped;
        co_return true;
    }
    if (command == u"meeting-presenting") {
        // meeting-presenting USER: waits until the room names USER as its presenter (0: nobody).
        const qint64 userId = commandNumber(argument);
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        auto presenting = waitFor([page, userId] {
            const auto *controller = page ? &page->controller() : nullptr;
            return controller && controller->room() && controller->room()->presentingUserId == userId;
        }, u"the presenter"_s);
        co_await presenting;
        co_return true;
    }
    if (command == u"meeting-transfer") {
        // meeting-transfer USER: the host's Leave, "transfer host", then USER; waits until the host role
        // has gone over.
        const qint64 userId = commandNumber(argument);
        meeting::MeetingRoomController &controller = controllerOf(client);
        const meeting::MeetingMemberRow *target = memberRow(controller, userId);
        if (!target)
            failWith(u"%1 is not a member"_s.arg(userId));
        const QString label = target->displayName(u"#"_s + QString::number(userId));
        auto leaving = clickControl(client, u"leave"_s);
        co_await leaving;
        auto picking = clickThrough(client, {u"meetingHostLeaveTransfer"_s, sheetEntry(label)});
        co_await picking;
        const QPointer<meeting::MeetingInCallPage> page = meetingPage(client);
        auto handedOver = waitFor([page] { return page && !page->controller().isHost(); }, u"the host role to go"_s);
        co_await handedOver;
        co_return true;
    }
    if (command == u"meeting-leave-room") {
        // A member's Leave, confirmed; waits for the ended page.
        auto leaving = clickControl(client, u"leave"_s);
        co_await leaving;
        auto confirming = clickOnScreen(client, u"confirmDialogConfirm"_s);
        co_await confirming;
        auto ending = awaitPage<meeting::MeetingEndedPage>(client, "ended");
        co_await ending;
        co_return true;
    }
    if (command == u"meeting-end") {
        // The host's Leave, "end for everyone", confirmed; waits for the ended page.
        auto leaving = clickControl(client, u"leave"_s);
        co_await leaving;
        auto ending = clickThrough(client, {u"meetingHostLeaveEnd"_s, u"confirmDialogConfirm"_s});
        co_await ending;
        auto ended = awaitPage<meeting::MeetingEndedPage>(client, "ended");
        co_await ended;
        co_return true;
    }
    if (command == u"meeting-ended") {
        // Waits for the ended page; prints "headline", "reason" and "number" as it shows them (empty when
        // one does not show).
        auto ending = awaitPage<meeting::MeetingEndedPage>(client, "ended");
        meeting::MeetingEndedPage *page = co_await ending;
        CommandLoop::print(u"headline "_s + escapedLine(visibleText(page, u"meetingEndedHeadline"_s)));
        CommandLoop::print(u"reason "_s + escapedLine(visibleText(page, u"meetingEndedReason"_s)));
        CommandLoop::print(u"number "_s + escapedLine(visibleText(page, u"meetingEndedNumber"_s)));
        co_return true;
    }
    co_return false;
}

} // namespace velmora::testing
