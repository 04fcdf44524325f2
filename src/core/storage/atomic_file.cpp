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

#include <unistd.h>

namespace velmora::storage {
namespace {

std::atomic<bool> g_interruptBeforeRename{false};

} // namespace

QString writeFileAtomically(const QString &filePath, const QByteArray &contents)
{
    const QFileInfo target(filePath);
    if (!QDir().mkpath(target.absolutePath()))
        return QStringLiteral("cannot create the folder ") + target.absolutePath();
    QTemporaryFile temporary(target.absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
    if (!temporary.open())
        return temporary.errorString();
    if (temporary.write(contents) != contents.size() || !temporary.flush())
        return temporary.errorString();
    if (::fsync(temporary.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Qt may have made the file without a name (O_TMPFILE); asking for it gives it one.
    const QString temporaryPath = temporary.fileName();
    if (g_interruptBeforeRename.load()) {
        temporary.setAutoRemove(false);
        return QStringLiteral("interrupted before the rename");
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temporaryPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), error);
    if (error)
        return QString::fromStdString(error.message());
    temporary.setAutoRemove(false); // it is the file now
    return {};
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
