#include "share_commands.h"

#include "chat_client.h"
#include "command_loop.h"
#include "event_loop_waits.h"
#include "meeting_page_commands.h"
#include "screen_actions.h"

#include "app/velmorax_app.h"
#include "design_system/components/modal_host.h"
#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/in_call/meeting_in_call_page.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_presenter_overlay.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for a sanitized client on a busy machine to list the sources or receive a share.
constexpr std::chrono::milliseconds kShareWait = 30s;
// How far each channel of a decoded picture may stray from the colour that was sent.
constexpr int kColourTolerance = 40;

void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

QWidget *topModal(ChatClient &client)
{
    design::ModalHost *modals = client.app()->modalHost();
    return modals && modals->count() > 0 ? modals->topContent() : nullptr;
}

// The picker's row of the source `sourceId`, once the picker has listed it.
QAbstractButton *pickerRow(ChatClient &client, const QString &sourceId)
{
    QWidget *modal = topModal(client);
    for (QAbstractButton *row : modal ? modal->findChildren<QAbstractButton *>(u"screenSharePickerRow"_s)
                                      : QList<QAbstractButton *>()) {
        if (row->property("sourceId").toString() == sourceId)
            return row;
    }
    return nullptr;
}

// The control bar's Share button; completes once the Share sheet is open.
QCoro::Task<> openShareSheet(ChatClient &client)
{
    auto clicking = clickControl(client, u"share"_s);
    co_await std::move(clicking);
    auto opened = waitUntil([&client] {
        QWidget *modal = topModal(client);
        return modal && modal->objectName() == u"meetingShareSheet"_s;
    }, 10s);
    if (!co_await std::move(opened))
        fail(u"the Share sheet did not open"_s);
}

bool near(const QColor &seen, const QColor &wanted)
{
    return std::abs(seen.red() - wanted.red()) <= kColourTolerance
        && std::abs(seen.green() - wanted.green()) <= kColourTolerance
        && std::abs(seen.blue() - wanted.blue()) <= kColourTolerance;
}

// The presenter's picture as the viewer's meeting page paints it in the presenter overlay, with the
// presenter; no picture while nobody else presents, the overlay is collapsed or has no video yet.
struct PresenterPicture
{
    qint64 userId = 0;
    QImage picture;
};

PresenterPicture presenterPicture(ChatClient &client)
{
    auto *page = qobject_cast<meeting::MeetingInCallPage *>(client.page());
    if (!page)
        return {};
    const meeting::MeetingRoomController &controller = page->controller();
    const qint64 presenter = controller.room() ? controller.room()->presentingUserId : 0;
    meeting::MeetingPresenterOverlay *overlay = page->stage().presenterOverlay();
    if (!overlay || !overlay->isVisibleTo(page) || !overlay->expanded() || !overlay->hasPresenterVideo())
        return {presenter, {}};
    return {presenter, overlay->grab().toImage()};
}

QColor centreOf(const QImage &frame)
{
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

} // namespace

QCoro::Task<bool> runShareCommand(ChatClient &client, QString command, QString argument)
{
    if (command == u"share-open") {
        auto opening = openShareSheet(client);
        co_await std::move(opening);
        co_return true;
    }
    if (command == u"share-pick") {
        // share-pick SOURCE: picks that source ("screen:<n>", "window:<X id>") in the open source picker
        // and starts the share with it.
        const QString sourceId = argument.trimmed();
        auto listed = waitUntil([&client, sourceId] { return pickerRow(client, sourceId) != nullptr; }, kShareWait);
        if (!co_await std::move(listed))
            fail(u"no source %1 in the picker"_s.arg(sourceId));
        clickWidget(pickerRow(client, sourceId));
        auto starting = clickOnScreen(client, u"screenSharePickerStart"_s);
        co_await std::move(starting);
        co_return true;
    }
    if (command == u"presenter-colour") {
        // presenter-colour #RRGGBB: waits until the middle of the presenter overlay shows that colour;
        // prints "presenter <user id>" and "overlay <w>x<h> <#rrggbb of its middle>".
        const QColor wanted = QColor::fromString(argument.trimmed());
        if (!wanted.isValid())
            fail(u"presenter-colour #RRGGBB"_s);
        if (!qobject_cast<meeting::MeetingInCallPage *>(client.page()))
            fail(u"not in a meeting: on "_s + client.routeName());
        PresenterPicture shown;
        auto showing = waitUntil([&] {
            shown = presenterPicture(client);
            return !shown.picture.isNull() && near(centreOf(shown.picture), wanted);
        }, kShareWait);
        const bool matched = (co_await std::move(showing)).has_value();
        CommandLoop::print(u"presenter %1"_s.arg(shown.userId));
        if (!shown.picture.isNull()) {
            CommandLoop::print(u"overlay %1x%2 %3"_s.arg(shown.picture.width()).arg(shown.picture.height())
                                   .arg(centreOf(shown.picture).name()));
        }
        if (!matched)
            fail(u"the presenter overlay did not show "_s + wanted.name());
        co_return true;
    }
    co_return false;
}

} // namespace velmora::testing
