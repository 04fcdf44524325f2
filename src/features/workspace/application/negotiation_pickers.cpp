/*
 * Turns the host's file-selection service into the picks of the negotiation room. Both picks go
 * through pickWith, which checks for the service and opens its dialog; they then await the
 * selection and reduce it to names, with sizes for files. Failures reach the caller as a
 * PlatformException when the returned task is awaited.
 */
#include "features/workspace/application/negotiation_pickers.h"

#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

class DesktopNegotiationPickers final : public NegotiationPickers
{
public:
    explicit DesktopNegotiationPickers(platform::FileSelectionPlugin *files)
        : m_files(files)
    {
    }

    QCoro::Task<std::optional<QString>> pickImage(NegotiationImageSource source) override
    {
        // Checked before any dialog opens, so a camera request fails the same way with or without
        // a file service.
        if (source == NegotiationImageSource::camera)
            throw platform::PlatformException(u"camera-unavailable"_s, u"no camera picker"_s);
        auto picking = pickWith(u"选择图片"_s, {u"图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)"_s});
        const QList<platform::SelectedFile> picked = co_await picking;
        if (picked.isEmpty())
            co_return std::nullopt;
        co_return nameOf(picked.first());
    }

    QCoro::Task<QList<NegotiationPickedFile>> pickFiles() override
    {
        auto picking = pickWith(u"选择文件"_s, {});
        const QList<platform::SelectedFile> picked = co_await picking;
        QList<NegotiationPickedFile> files;
        // A file without a path counts as 0 bytes; QFileInfo also gives 0 for a path that does not
        // exist.
        for (const platform::SelectedFile &file : picked)
            files.append({nameOf(file), file.path.isEmpty() ? 0 : QFileInfo(file.path).size()});
        co_return files;
    }

private:
    // Not a coroutine itself: it throws at the call, and the calling coroutine carries the
    // exception to its awaiter.
    QCoro::Task<QList<platform::SelectedFile>> pickWith(QString title, QStringList filters)
    {
        if (!m_files)
            throw platform::PlatformException(u"file-selection-unavailable"_s, u"no file selection service"_s);
        return m_files->openFiles(std::move(title), std::move(filters), false);
    }

    static QString nameOf(const platform::SelectedFile &file)
    {
        // An empty name falls back to the last part of the path: "/tmp/scan.pdf" gives "scan.pdf".
        return file.name.isEmpty() ? QFileInfo(file.path).fileName() : file.name;
    }

    // Not owned; may be null, which pickWith checks before use.
    platform::FileSelectionPlugin *m_files;
};

} // namespace

const state::Provider<std::shared_ptr<NegotiationPickers>> negotiationPickersProvider(
    [](state::Ref ref) -> std::shared_ptr<NegotiationPickers> {
        return std::make_shared<DesktopNegotiationPickers>(ref.watch(platform::fileSelectionPluginProvider));
    });

} // namespace velmora::workspace
