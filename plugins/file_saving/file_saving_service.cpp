#include "plugins/file_saving/file_saving_service.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/storage/free_name_file.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace velmora::plugins {

namespace {

// Only the last part of a suggested name: a name from outside never picks the folder.
QString cleanedName(const QString &suggestedName)
{
    QString name = QFileInfo(QString(suggestedName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download");
    return name;
}

QCoro::Task<std::optional<QString>> chooseWithDialog(QString suggestedName, QStringList nameFilters)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto *dialog = new QFileDialog(nullptr, QString(), QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // An existing file is never replaced (the save takes a numbered name), so there is nothing to confirm.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

[[noreturn]] void failSave(const QString &reason)
{
    throw platform::PlatformException(QStringLiteral("save-failed"), reason);
}

// Writes the bytes under the first free name of `path`, never replacing a file.
QString writeUnderFreeName(const QString &path, const QByteArray &bytes)
{
    QString error;
    const QString written = storage::writeUnderFreeName(path, bytes, &error);
    if (written.isEmpty())
        failSave(error);
    return written;
}

} // namespace

FileSavingService::FileSavingService(QObject *parent, LocationChooser chooser)
    : QObject(parent)
    , m_chooser(chooser ? std::move(chooser) : LocationChooser(chooseWithDialog))
{}

QCoro::Task<std::optional<QString>> FileSavingService::saveFile(QString suggestedName, QByteArray bytes,
                                                                QStringList nameFilters)
{
    const std::optional<QString> path = co_await m_chooser(cleanedName(suggestedName), nameFilters);
    if (!path || path->isEmpty())
        co_return std::nullopt;

    const QString saved = writeUnderFreeName(*path, bytes);
    log::write(u"file_saving", u"saved", {{QStringLiteral("bytes"), qint64(bytes.size())},
                                                {QStringLiteral("renamed"), saved != *path}});
    co_return saved;
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_file_saving_service.cpp"
