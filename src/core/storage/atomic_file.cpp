/*
 * Replaces a file by writing the new contents to a temporary file in the target's folder and then
 * renaming it over the target. writeFileAtomically chains both steps; a caller that runs them
 * itself hands the path from writeTemporaryBeside to either moveIntoPlace or discardTemporary, or
 * the temporary file stays behind. Failures travel back as error text, and an empty error text
 * means success.
 */
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::storage {
namespace {

std::atomic<bool> g_interruptBeforeRename{false};

// Reads errno, so call it straight after the failed call, before another call can overwrite it.
QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// fsync of the file or folder at the path.
QString syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return lastSystemError();
    const bool synced = ::fsync(fd) == 0;
    // The text is taken before close(), which may change errno.
    const QString error = synced ? QString() : lastSystemError();
    ::close(fd);
    return error;
}

} // namespace

QString writeTemporaryBeside(const QString &filePath, const QByteArray &contents, bool flush, QString *error)
{
    const QFileInfo target(filePath);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot create the folder ") + target.absolutePath();
        return {};
    }
    QTemporaryFile temporary(target.absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
    if (!temporary.open()) {
        *error = temporary.errorString();
        return {};
    }
    if (temporary.write(contents) != contents.size() || !temporary.flush()) {
        *error = temporary.errorString();
        return {};
    }
    // flush() only hands Qt's buffer to the kernel; fsync waits for the disk, so the rename cannot
    // put a name on contents that a power loss would still take away.
    if (flush && ::fsync(temporary.handle()) != 0) {
        *error = lastSystemError();
        return {};
    }
    // Qt may have made the file without a name (O_TMPFILE); asking for it gives it one.
    const QString temporaryPath = temporary.fileName();
    // From here the file outlives this object; on the error returns above, the destructor still
    // removes it.
    temporary.setAutoRemove(false);
    return temporaryPath;
}

QString moveIntoPlace(const QString &temporaryPath, const QString &filePath)
{
    if (g_interruptBeforeRename.load())
        return QStringLiteral("interrupted before the rename"); // the temporary file stays, as after a crash
    std::error_code error;
    // This rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temporaryPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(QFileInfo(filePath).absoluteFilePath()).toStdString()),
                            error);
    if (error) {
        QFile::remove(temporaryPath);
        return QString::fromStdString(error.message());
    }
    return {};
}

void discardTemporary(const QString &temporaryPath)
{
    QFile::remove(temporaryPath);
}

QString writeFileAtomically(const QString &filePath, const QByteArray &contents)
{
    QString error;
    const QString temporaryPath = writeTemporaryBeside(filePath, contents, true, &error);
    if (temporaryPath.isEmpty())
        return error;
    return moveIntoPlace(temporaryPath, filePath);
}

QString flushToDisk(const QString &filePath)
{
    const QString fileError = syncPath(filePath, O_RDONLY);
    if (!fileError.isEmpty())
        return fileError;
    // A rename changes the folder's entry, not the file's data, so the folder needs an fsync of
    // its own.
    return syncPath(QFileInfo(filePath).absolutePath(), O_RDONLY | O_DIRECTORY);
}

QString removeFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists() || file.remove())
        return {};
    return file.errorString();
}

namespace testing {
void interruptAtomicWritesBeforeRename(bool interrupt)
{
    g_interruptBeforeRename.store(interrupt);
}
} // namespace testing

} // namespace velmora::storage
