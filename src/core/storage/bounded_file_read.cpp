/*
 * Reads a whole regular file up to a size limit, checking the path first and then the opened
 * descriptor, which stays on the same file even if the path is replaced. The reader never calls
 * setFileAside; moving a bad file away is the caller's decision.
 */
#include "core/storage/bounded_file_read.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::storage {

BoundedFileRead readBoundedFile(const QString &filePath, qint64 maxBytes)
{
    using Outcome = BoundedFileRead::Outcome;
    const QFileInfo info(filePath);
    // exists() follows links and is false for a dangling one; the isSymLink() test keeps such a
    // link from counting as missing, so it is reported as notRegular below.
    if (!info.exists() && !info.isSymLink())
        return {};
    if (!info.isFile())
        return {Outcome::notRegular, {}, QStringLiteral("not a regular file")};
    if (info.size() > maxBytes)
        return {Outcome::tooLarge, {}, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
    // Opened without blocking and checked again, in case the path changed since the look above.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return {Outcome::unreadable, {}, QString::fromLocal8Bit(std::strerror(errno))};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {Outcome::unreadable, {}, file.errorString()};
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return {Outcome::notRegular, {}, QStringLiteral("not a regular file")};
    // At most one byte past the limit, should the file grow while it is read.
    QByteArray contents = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {Outcome::unreadable, {}, file.errorString()};
    // With a limit of 100, up to 101 bytes are requested: 100 bytes back still fit, 101 mean the
    // file is too large.
    if (contents.size() > maxBytes)
        return {Outcome::tooLarge, {}, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
    return {Outcome::read, std::move(contents), {}};
}

void setFileAside(const QString &filePath)
{
    const QString aside = filePath + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an older file of that name has to go first.
    QFile::remove(aside);
    QFile::rename(filePath, aside);
}

} // namespace velmora::storage
