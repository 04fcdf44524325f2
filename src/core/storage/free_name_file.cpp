#include "core/storage/free_name_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::storage {
namespace {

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

} // namespace

QString numberedFilePath(const QString &path, int number)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString numbered = dot > 0 ? name.left(dot) + QStringLiteral(" (%1)").arg(number) + name.mid(dot)
                                     : name + QStringLiteral(" (%1)").arg(number);
    return info.dir().filePath(numbered);
}

QString writeUnderFreeName(const QString &path, const QByteArray &contents, QString *error)
{
    QTemporaryFile temporary(QFileInfo(path).dir().filePath(QStringLiteral(".velmora-save-XXXXXX")));
    if (!temporary.open()) {
        *error = temporary.errorString();
        return {};
    }
    if (temporary.write(contents) != contents.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0) {
        *error = temporary.errorString(); // the temporary file goes with its object
        return {};
    }
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temporary.close();

    constexpr int kMaxNumber = 9999;
    for (int number = 0; number <= kMaxNumber; ++number) {
        const QString candidate = number == 0 ? path : numberedFilePath(path, number);
        const int failure = moveWithoutReplacing(temporary.fileName(), candidate);
        if (failure == 0) {
            temporary.setAutoRemove(false);
            return candidate;
        }
        if (failure != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(failure));
            return {};
        }
    }
    *error = QStringLiteral("no free file name");
    return {};
}

} // namespace velmora::storage
