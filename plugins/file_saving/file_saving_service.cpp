#include "plugins/file_saving/file_saving_service.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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

// "name (n).ext" beside "name.ext"; a name without an extension (or one that begins with its only dot)
// gets the number at its end.
QString numberedPath(const QString &path, int number)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString numbered = dot > 0 ? name.left(dot) + QStringLiteral(" (%1)").arg(number) + name.mid(dot)
                                     : name + QStringLiteral(" (%1)").arg(number);
    return info.dir().filePath(numbered);
}

[[noreturn]] void failSave(const QString &reason)
{
    throw platform::PlatformException(QStringLiteral("save-failed"), reason);
}

// Moves a file to a name that must be free: 0, or the errno (EEXIST when the name is taken). Atomic, so
// a file that appears under that name meanwhile is never replaced.
int moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a hard link fails the same way on a taken name.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

// Writes the bytes whole to a temporary file beside `path`, then gives it the first free name of `path`,
// "name (1).ext", "name (2).ext", ... The rename never replaces a file, also one that appears meanwhile.
QString writeUnderFreeName(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile temporary(QFileInfo(path).dir().filePath(QStringLiteral(".velmora-save-XXXXXX")));
    if (!temporary.open())
        failSave(temporary.errorString());
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        failSave(temporary.errorString()); // the temporary file goes with its object
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temporary.close();

    constexpr int kMaxNumber = 9999;
    for (int number = 0; number <= kMaxNumber; ++number) {
        const QString candidate = number == 0 ? path : numberedPath(path, number);
        const int error = moveWithoutReplacing(temporary.fileName(), candidate);
        if (error == 0) {
            temporary.setAutoRemove(false);
            return candidate;
        }
        if (error != EEXIST)
            failSave(QString::fromLocal8Bit(std::strerror(error)));
    }
    failSave(QStringLiteral("no free file name"));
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
