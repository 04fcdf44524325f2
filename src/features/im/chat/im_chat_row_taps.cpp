/*
 * Carries out a tap by the row's body kind alone, using the data already stored in the row.
 * Pictures, videos, files and locations are awaited until their viewer or opening is done, while a
 * contact card is settled at once from the friends already loaded. Kinds without an action end
 * quietly.
 */
#include "features/im/chat/im_chat_row_taps.h"

#include "core/navigation/page.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/content/contact_card.h"
#include "features/im/screens/im_external_links.h"
#include "features/im/screens/im_file_actions_sheet.h"
#include "features/im/screens/im_fullscreen_image_viewer.h"
#include "features/im/screens/im_video_playback_dialog.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"

#include <QPointer>

namespace velmora::im {
namespace {

QCoro::Task<> openLocation(QWidget *page, state::ProviderContainer &container, ImChatRow row)
{
    if (!row.locationHasCoordinates) {
        kit::showPlainNotice(page, QStringLiteral("该位置无坐标，无法打开地图"));
        co_return;
    }
    // The page may go away while the map is being opened, so the failure notice uses the guard
    // instead of the raw pointer.
    const auto self = navigation::ownerGuard(page);
    auto opening = imOpenLatLngOnMaps(container, row.locationLat, row.locationLng);
    const bool opened = co_await std::move(opening);
    if (!opened && self && self)
        kit::showPlainNotice(self.get(), QStringLiteral("无法打开地图"));
}

void openContactCard(QWidget *page, state::ProviderContainer &container, const ImChatRow &row, qint64 myUserId)
{
    // Only the two ids are filled in; the other fields keep their defaults.
    ImContactCardPayload card;
    card.userId = row.cardUserId;
    card.loginId = row.cardLoginId;
    // The friends as they are now, without waiting for a load.
    const auto friends = container.read(imFriendsProvider);
    // Null while no friends are loaded; the tap is then decided against an empty list.
    const QList<ImFriend> *known = friends.valueOrNull();
    const ImContactCardTap tap = imContactCardTap(card, myUserId, known ? *known : QList<ImFriend>());
    switch (tap.kind) {
    case ImContactCardTap::Kind::nothing:
        break;
    case ImContactCardTap::Kind::notice:
        kit::showPlainNotice(page, tap.text);
        break;
    case ImContactCardTap::Kind::open:
        // Here `text` is a location to push, while for a notice the same field is the words to
        // show.
        kit::pushLocation(page, tap.text);
        break;
    }
}

} // namespace

// The row is taken by value, so it stays valid during the waits even if the list is rebuilt. The
// container is a reference and has to outlive the whole task.
QCoro::Task<> imOpenTappedRow(QWidget *page, state::ProviderContainer &container, ImChatRow row, qint64 myUserId)
{
    switch (row.body) {
    case ImBubbleBodyKind::image: {
        auto viewing = ImFullscreenImageViewer::open(page, container, row.mediaUrl);
        co_await std::move(viewing);
        break;
    }
    case ImBubbleBodyKind::video: {
        auto playing = showImVideoPlaybackDialog(page, container, row.mediaUrl);
        co_await std::move(playing);
        break;
    }
    case ImBubbleBodyKind::file: {
        auto acting = showImFileActionsBottomSheet(page, row.fileName, container, row.mediaUrl);
        co_await std::move(acting);
        break;
    }
    case ImBubbleBodyKind::location: {
        // The row can be moved because this branch does not read it again.
        auto opening = openLocation(page, container, std::move(row));
        co_await std::move(opening);
        break;
    }
    case ImBubbleBodyKind::contactCard:
        openContactCard(page, container, row, myUserId);
        break;
    default:
        break;
    }
}

} // namespace velmora::im
