/*
 * Awaits the rendering, then the file saver, and shows at most one notice. The widget may be gone
 * after either await, so context is tested again each time before it is used; link and fileName
 * are taken by value so that they live as long as the coroutine.
 */
#include "features/im/qr/im_invite_qr_saving.h"

#include "features/im/qr/im_invite_qr_png.h"

#include "core/navigation/page.h"
#include "core/platform/file_saving_plugin.h"
#include "core/platform/platform_exception.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace velmora::im {

QCoro::Task<> imSaveInviteQrPng(QPointer<QWidget> context, platform::FileSavingPlugin *saver, QString link,
                                QString fileName)
{
    auto rendering = imEncodeInviteQrPng(link);
    const std::optional<QByteArray> png = co_await rendering;
    if (!context)
        co_return;
    if (!png) {
        kit::showNotice(context, u"生成二维码失败"_s);
        co_return;
    }
    std::exception_ptr failure;
    std::optional<QString> saved;
    try {
        // A null saver takes the same path as a failed save, so both end in the one failure notice
        // below.
        if (!saver)
            throw platform::PlatformException(u"unavailable"_s, u"没有可用的文件保存服务"_s);
        auto saving = saver->saveFile(fileName, *png, {u"PNG (*.png)"_s});
        saved = co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context)
        co_return;
    // With neither a failure nor a path the save was cancelled.
    if (failure)
        kit::showNotice(context, u"保存失败："_s + kit::failureText(failure));
    else if (saved)
        kit::showNotice(context, u"二维码已保存："_s + QDir::toNativeSeparators(*saved));
}

} // namespace velmora::im
