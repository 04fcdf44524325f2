/*
 * Offers three actions for a file's URL and runs the one chosen. The coroutine waits for the
 * sheet, then branches on the row index; copying is immediate, opening is awaited so that a
 * failure can be reported, and saving is left to run by itself. The container is used after the
 * sheet closes, so it must outlive the wait.
 */
#include "features/im/screens/im_file_actions_sheet.h"

#include "features/im/content/media_links.h"
#include "features/im/screens/im_external_links.h"
#include "features/im/screens/im_media_saving.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/notices.h"
#include "screen_kit/tile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace velmora::im {
namespace {

// The values double as row indexes, 0 to 2, so they must stay in the order in which the entries
// are appended.
enum FileAction { copyLink, openInBrowser, saveToDevice };

} // namespace

QCoro::Task<> showImFileActionsBottomSheet(QWidget *context, QString fileName, state::ProviderContainer &container,
                                           QString url)
{
    const auto self = navigation::ownerGuard(context);
    QList<kit::SheetEntry> entries;
    entries.append({kit::TileArgs{.icon = design::Icon::link, .title = QStringLiteral("复制链接")}});
    entries.append({kit::TileArgs{.icon = design::Icon::openInBrowser, .title = QStringLiteral("在浏览器中打开")}});
    entries.append({kit::TileArgs{.icon = design::Icon::save,
                               .title = QStringLiteral("保存到本机"),
                               .subtitle = QStringLiteral("各类文件可保存到应用文档目录")}});
    auto choosing = kit::showActionSheet(context, entries);
    const int choice = co_await std::move(choosing);
    if (!self || !self)
        co_return;
    // A result that matches no row falls to the default branch and does nothing.
    switch (choice) {
    case copyLink:
        QGuiApplication::clipboard()->setText(url);
        kit::showPlainNotice(self.get(), QStringLiteral("链接已复制"));
        break;
    case openInBrowser: {
        auto opening = imLaunchExternalUrl(container, url);
        const bool opened = co_await std::move(opening);
        // The guard is tested again because the owner may have gone while the browser was being
        // opened; the notice needs it as its context.
        if (!opened && self && self)
            kit::showPlainNotice(self.get(), QStringLiteral("无法打开链接"));
        break;
    }
    case saveToDevice:
        // Not awaited, so the sheet's coroutine completes while the save may still be running.
        async::fireAndForget(imSaveNetworkUrlToDocuments(self.get(), container, url, imSuggestedFileNameFromUrl(url, fileName)),
                             "im_file_actions");
        break;
    default:
        break;
    }
}

} // namespace velmora::im
