#pragma once

// "Save to this device" for a message's media: the file is downloaded through the shared HTTP client
// (the bearer goes only to the service's own origin, also after a redirect) and written into the
// documents folder as "Velmora_<epoch ms>_<safe name>" (imSaveTargetFileName). The download is bounded
// as it arrives, the file is written whole beside its place and renamed into it, so a failed or
// over-limit download leaves no file, and an existing file is never replaced: the name takes " (1)",
// " (2)", ... before its extension.

#include "core/state/provider_container.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace velmora::im {

// The documents folder of the user; tests point it elsewhere.
QString defaultImDocumentsFolder();
extern const state::Provider<QString> imDocumentsFolderProvider;

// The largest download that is saved; a larger one fails as soon as it passes the limit.
inline constexpr qint64 kImMaxSavedDownloadBytes = 256LL * 1024 * 1024;

// Downloads an http or https `url` of at most `maxBytes` and saves it under `fileName` (see above);
// gives the path written. Throws network::HttpRequestError for a failed download and
// std::runtime_error for anything else.
QCoro::Task<QString> imDownloadToDocuments(state::ProviderContainer &container, QString url, QString fileName,
                                           qint64 maxBytes = kImMaxSavedDownloadBytes);

// The same from a screen: "已保存：" and the path, or "保存失败，请检查网络或权限", while `context` is
// still shown. Never throws.
QCoro::Task<> imSaveNetworkUrlToDocuments(QWidget *context, state::ProviderContainer &container, QString url,
                                          QString fileName);

} // namespace velmora::im
