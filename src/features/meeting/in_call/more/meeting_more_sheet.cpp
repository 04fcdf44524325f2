/*
 * Shows a modal list of in-meeting actions and runs the picked one after the list has closed.
 * itemsFor() builds the items from the opening arguments, and showMeetingMoreLiveSheet() turns
 * each into a tile whose tap closes the sheet with the item's index, which then selects the
 * function to run. Room service actions go through runService(), which turns their outcome into a
 * notice. The page below is held by guards, since it can go away while the sheet or a request is
 * pending.
 */
#include "features/meeting/in_call/more/meeting_more_sheet.h"

#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/meeting_live_sheet.h"
#include "features/meeting/in_call/more/meeting_recordings_sheet.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/theme_button.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/tile.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// One item: its tile, and what it does once the sheet has closed.
struct MoreItem
{
    QString name;
    kit::TileArgs tile;
    // The pointer is null when the page has gone, so an item that needs the page has to test it.
    std::function<void(QPointer<QWidget> page)> run;
};

// A service call against the page: its notice on success, the failure's text otherwise.
using ServiceCall = std::function<QCoro::Task<QString>(const MeetingRepository &)>;

// Nobody awaits this coroutine's result, so an exception from the call ends here as notice text.
// The guard and the call live in the coroutine's frame; the container is only referenced and has
// to outlive the request.
QCoro::Task<> runService(navigation::OwnerGuard<QWidget> page, state::ProviderContainer &container, ServiceCall call)
{
    QString notice;
    try {
        auto running = call(container.read(meetingRepositoryProvider));
        notice = co_await std::move(running);
    } catch (...) {
        notice = kit::shownFailureText(std::current_exception());
    }
    // The page may have closed during the await, so it is tested only now; without it the outcome
    // is dropped.
    if (page && !notice.isEmpty())
        kit::showNotice(page.get(), notice);
}

// Awaits an operation that gives nothing, then answers `notice`.
QCoro::Task<QString> thenSay(QCoro::Task<> operation, QString notice)
{
    // A failure leaves through this await, so the success notice is not returned and runService()
    // shows the failure instead.
    co_await std::move(operation);
    co_return notice;
}

QCoro::Task<QString> stopRecording(QCoro::Task<std::optional<QString>> stopping)
{
    const std::optional<QString> artifact = co_await std::move(stopping);
    QString notice = l10n::pick(u"已停止录制"_s, u"Recording stopped"_s);
    // With an artifact the notice has two lines, "Recording stopped" and then the artifact's text.
    if (artifact)
        notice += u"\n"_s + *artifact;
    co_return notice;
}

// The order here is the order on screen, and a tap is reported as an index into this list. That
// index depends on the arguments: the chat item is 2 for a guest but 3 for a host, whose list has
// the lower-all item before it.
QList<MoreItem> itemsFor(state::ProviderContainer &container, const MeetingMoreSheetArgs &args)
{
    const qint64 roomId = args.roomId;
    const QColor white(Qt::white);
    // Wraps a service call as an item's run function, which starts the request without waiting for
    // its answer.
    const auto service = [&container](ServiceCall call) {
        return [&container, call](QPointer<QWidget> page) {
            async::fireAndForget(runService(navigation::ownerGuard(page.data()), container, call), "meeting_in_call");
        };
    };
    QList<MoreItem> items;
    items.append({u"meetingMoreRaiseHand"_s,
                  {.icon = design::Icon::panTool, .iconColor = white,
                   .title = l10n::pick(u"举手"_s, u"Raise hand"_s), .titleColor = white},
                  service([roomId](const MeetingRepository &m) {
                      return thenSay(m.raiseHand(roomId), l10n::pick(u"已举手，主持人将收到状态"_s, u"Hand raised"_s));
                  })});
    items.append({u"meetingMoreLowerHand"_s,
                  {.icon = design::Icon::doNotTouch, .iconColor = white,
                   .title = l10n::pick(u"放下手"_s, u"Lower hand"_s), .titleColor = white},
                  service([roomId](const MeetingRepository &m) {
                      return thenSay(m.lowerHand(roomId), l10n::pick(u"已放下"_s, u"Hand lowered"_s));
                  })});
    if (args.viewerIsHost) {
        items.append({u"meetingMoreLowerAllHands"_s,
                      {.icon = design::Icon::groups, .iconColor = white,
                       .title = l10n::pick(u"放下全员举手"_s, u"Lower all raised hands"_s), .titleColor = white},
                      service([roomId](const MeetingRepository &m) {
                          return thenSay(m.hostClearRaisedHands(roomId), l10n::pick(u"已清除举手"_s, u"Raised hands cleared"_s));
                      })});
    }
    items.append({u"meetingMoreChat"_s,
                  {.icon = design::Icon::chatBubbleOutline, .iconColor = white,
                   .title = l10n::pick(u"会中聊天"_s, u"In-meeting chat"_s), .titleColor = white},
                  [open = args.onOpenChat](QPointer<QWidget>) {
                      // The chat item is listed even without a callback; a tap then just closes
                      // the sheet.
                      if (open)
                          open();
                  }});
    // Tested once here, so the item's lambda can call it directly; calling an empty std::function
    // would throw.
    if (args.onLayout) {
        items.append({u"meetingMoreLayout"_s,
                      {.icon = design::Icon::gridView, .iconColor = white,
                       .title = l10n::pick(u"布局"_s, u"Layout"_s), .titleColor = white},
                      [layout = args.onLayout](QPointer<QWidget>) { layout(); }});
    }
    if (args.viewerIsHost) {
        const QString subtitle =
            l10n::pick(u"音视频在服务器侧落盘为分轨文件并打包 zip；须 Gin 能访问 SFU 的 HTTP 录制接口。"_s,
                       u"Server-side per-track media (Opus/VP8/H264) is written and zipped; Gin must reach the SFU HTTP recording endpoint."_s);
        // Exactly one of the two tiles is added, both under the same object name. The choice does
        // not follow a recording that starts or stops while the sheet is up.
        if (args.recordingActive) {
            items.append({u"meetingMoreRecording"_s,
                          {.icon = design::Icon::stopCircle, .iconColor = QColor(0xFF, 0x6B, 0x6B),
                           .title = l10n::pick(u"停止云端录制"_s, u"Stop cloud recording"_s), .titleColor = white,
                           .subtitle = subtitle, .subtitleLines = 3},
                          service([roomId](const MeetingRepository &m) {
                              return stopRecording(m.hostStopMeetingRecording(roomId));
                          })});
        } else {
            items.append({u"meetingMoreRecording"_s,
                          {.icon = design::Icon::fiberManualRecord, .iconColor = white,
                           .title = l10n::pick(u"开始云端录制"_s, u"Start cloud recording"_s), .titleColor = white,
                           .subtitle = subtitle, .subtitleLines = 3},
                          service([roomId](const MeetingRepository &m) {
                              return thenSay(m.hostStartMeetingRecording(roomId),
                                             l10n::pick(u"已开始录制（SFU 写轨）"_s, u"Recording started (SFU writes tracks)"_s));
                          })});
        }
    }
    // Independent of the host test: a creator who is not the host gets the history without the
    // start or stop tile.
    if (args.viewerIsCreator) {
        items.append({u"meetingMoreRecordings"_s,
                      {.icon = design::Icon::archiveFolder, .iconColor = white,
                       .title = l10n::pick(u"云端录制记录"_s, u"Cloud recording history"_s), .titleColor = white},
                      [&container, roomId](QPointer<QWidget> page) {
                          if (page)
                              async::fireAndForget(showMeetingHostRecordingsSheet(page, container, roomId), "meeting_in_call");
                      }});
    }
    return items;
}

} // namespace

QCoro::Task<> showMeetingMoreLiveSheet(QWidget *context, state::ProviderContainer &container, MeetingMoreSheetArgs args)
{
    // Taken before the await, because context may be destroyed while the sheet is open.
    const auto page = navigation::ownerGuard(context);
    // Kept through the await, so the returned index refers to the same list the tiles were made
    // from.
    const QList<MoreItem> items = itemsFor(container, args);
    auto *content = new QWidget;
    content->setObjectName(u"meetingMoreSheet"_s);
    QList<QWidget *> children;
    for (int i = 0; i < items.size(); ++i) {
        kit::TileArgs tile = items[i].tile;
        // The index has to be an int: the any_cast<int> below matches the exact type and would
        // give null for a qsizetype.
        tile.onTap = [content, i] { design::ModalHost::finish(content, i); };
        auto *made = new kit::Tile(tile);
        made->setObjectName(items[i].name);
        children.append(made);
    }
    children.append(meetingLiveCloseButton(content, u"meetingMoreClose"_s));
    setMeetingLiveShell(content, l10n::pick(u"更多"_s, u"More"_s), children, QMargins(16, 8, 16, 8));

    auto showing = showMeetingLiveSheet(context, content);
    const std::any picked = co_await std::move(showing);
    // The pointer form of any_cast gives null instead of throwing when the sheet ended without an
    // int, and then no action runs.
    const int *index = std::any_cast<int>(&picked);
    if (!index || *index < 0 || *index >= items.size())
        co_return;
    items[*index].run(page.get());
}

} // namespace velmora::meeting
