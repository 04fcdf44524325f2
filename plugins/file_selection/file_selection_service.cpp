/*
 * Shows an open dialog as a coroutine and turns the chosen paths into records of absolute path and
 * file name. The picker is a replaceable function: openFiles awaits it and filters what it
 * returns, so a chooser passed in gets the same checks as the built-in dialog. Cancelling gives an
 * empty list, not an exception.
 */
#include "plugins/file_selection/file_selection_service.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>

namespace velmora::plugins {

namespace {

QCoro::Task<QStringList> chooseWithDialog(QString title, QStringList nameFilters, bool multiple)
{
    auto *dialog = new QFileDialog(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // Read before deletion is scheduled. The dialog has no parent to free it, and deleteLater
    // allows for resuming inside its own finished signal.
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return files;
}

} // namespace

FileSelectionService::FileSelectionService(QObject *parent, FileChooser chooser)
    : QObject(parent)
    , m_chooser(chooser ? std::move(chooser) : FileChooser(chooseWithDialog))
{}

QCoro::Task<QList<platform::SelectedFile>> FileSelectionService::openFiles(QString title, QStringList nameFilters,
                                                                           bool multiple)
{
    const QStringList paths = co_await m_chooser(title, nameFilters, multiple);
    QList<platform::SelectedFile> files;
    // Empty paths are skipped before the single-file cut: with multiple false, "", "/a/x.txt",
    // "/b/y.txt" gives only x.txt.
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        files.append({info.absoluteFilePath(), info.fileName()});
        if (!multiple)
            break;
    }
    co_return files;
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_file_selection_service.cpp"
