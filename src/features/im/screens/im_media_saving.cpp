/*
 * Downloads a URL into memory and writes the bytes to the documents folder on a worker, so the
 * disk work does not block the calling thread. imDownloadToDocuments does the work and reports
 * each failure by throwing; imSaveNetworkUrlToDocuments wraps it for a screen and turns the
 * outcome into one notice. The folder comes from a provider, so it can be replaced without
 * touching either.
 */
#include "features/im/screens/im_media_saving.h"

#include "features/im/content/media_links.h"
#include "features/im/content/media_url.h"

#include "core/async/run_on_worker.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/navigation/page.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/storage/free_name_file.h"
#include "screen_kit/notices.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include <exception>
#include <stdexcept>

namespace velmora::im {
namespace {

// Carries the worker's result back as one value: an empty path means the write failed and error
// says why.
struct Written
{
    QString path;
    QString error;
};

} // namespace

QString defaultImDocumentsFolder()
{
    // Qt may return an empty string here, and the folder need not exist yet; imDownloadToDocuments
    // handles both before it sends a request.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QCoro::Task<QString> imDownloadToDocuments(state::ProviderContainer &container, QString url, QString fileName,
                                           qint64 maxBytes)
{
    if (!imIsWebUrl(url))
        throw std::runtime_error("only an http or https URL is downloaded");
    const QString folder = container.read(imDocumentsFolderProvider);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("no documents folder");
    // The time in the name is taken before the download starts, not when the file is written.
    const QString target = QDir(folder).filePath(imSaveTargetFileName(fileName, async::timeSource().wallMs()));

    network::HttpRequest request;
    request.pathOrUrl = url;
    request.responseType = network::ResponseType::bytes;
    request.maxResponseBytes = maxBytes;
    const std::shared_ptr<network::HttpClient> client = container.read(network::httpClientProvider);
    auto downloading = client->send(std::move(request));
    const network::HttpResponse response = co_await std::move(downloading);

    const QByteArray bytes = response.body;
    // The lambda owns its copies of target and bytes, so the worker does not depend on the
    // coroutine's locals. Copying a QByteArray shares the data instead of duplicating it.
    const QFuture<Written> writing = async::runOnWorker<Written>([target, bytes] {
        Written written;
        written.path = storage::writeUnderFreeName(target, bytes, &written.error);
        return written;
    });
    const Written written = co_await writing;
    if (written.path.isEmpty())
        throw std::runtime_error("cannot write the file: " + written.error.toStdString());
    log::write(u"im_saving", u"saved", {{QStringLiteral("bytes"), qint64(bytes.size())}});
    QString path = written.path;
    co_return path;
}

QCoro::Task<> imSaveNetworkUrlToDocuments(QWidget *context, state::ProviderContainer &container, QString url,
                                          QString fileName)
{
    // Taken before the first wait, because the widget may be gone when the download ends. The file
    // is still saved then; only the notice is dropped.
    const auto self = navigation::ownerGuard(context);
    QString notice;
    try {
        auto saving = imDownloadToDocuments(container, std::move(url), std::move(fileName));
        const QString path = co_await std::move(saving);
        notice = QStringLiteral("已保存：") + path;
    } catch (const std::exception &failure) {
        log::write(u"im_saving", u"failed", {{QStringLiteral("error"), QString::fromUtf8(failure.what())}});
        notice = QStringLiteral("保存失败，请检查网络或权限");
    }
    if (self && self)
        kit::showPlainNotice(self.get(), notice);
}

const state::Provider<QString> imDocumentsFolderProvider([](state::Ref) {
    return defaultImDocumentsFolder();
});

} // namespace velmora::im
