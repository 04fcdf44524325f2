#pragma once

// Saving an invitation's QR code as a PNG: what the my-QR-code page and the group invite sheet do on
// "下载二维码".

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velmora::platform {
class FileSavingPlugin;
}

namespace velmora::im {

// Renders `link` (imEncodeInviteQrPng) and hands the PNG to `saver` under `fileName`, then says in a
// notice above `context` how it went: "生成二维码失败", "二维码已保存：" with the path written (which may
// carry a number when the name was taken), or "保存失败：" with the reason. Says nothing when the user
// cancels the save or `context` has closed meanwhile. Never throws.
QCoro::Task<> imSaveInviteQrPng(QPointer<QWidget> context, platform::FileSavingPlugin *saver, QString link,
                                QString fileName);

} // namespace velmora::im
