#include "core/storage/queued_file_writer.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/run_on_worker.h"
#include "core/log/log.h"
#include "core/storage/atomic_file.h"
#include "core/storage/bounded_file_read.h"

#include <QCoro/QCoroFuture>
#include <QFile>

#include <coroutine>
#include <mutex>
#include <vector>

namespace velmora::storage {

namespace {

// Which change of a file is in place on disk, shared by the worker passes and writeNow(): a change is
// renamed into place (or the file removed) under the lock, and only when no later change is there.
struct Placement
{
    std::mutex mutex;
    quint64 sequence = 0;
};

} // namespace

struct QueuedFileWriter::File
{
    std::optional<QByteArray> latest; // what the file is to hold; none: removed
    quint64 latestSequence = 0;       // its number among all changes
    std::shared_ptr<Placement> placement = std::make_shared<Placement>();
    quint64 changeGeneration = 0;     // bumped by every change
    quint64 writtenGeneration = 0;    // the latest change on disk
    quint64 failedGeneration = 0;     // the latest change that could not be made
    QString lastError;
    bool writing = false;
    std::vector<std::coroutine_handle<>> waiters; // resumed after each pass

    bool settled() const { return !writing && changeGeneration <= std::max(writtenGeneration, failedGeneration); }
};

namespace {

// Waits for the end of the file's next write pass.
struct NextPass
{
    std::vector<std::coroutine_handle<>> &waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

// The change on a worker thread: written beside, flushed, then put in place unless a later change
// already is. Gives the error's text, or empty.
QString placeOnDisk(const QString &filePath, const std::optional<QByteArray> &contents, quint64 sequence,
                    Placement &placement)
{
    if (!contents) {
        const std::lock_guard lock(placement.mutex);
        if (placement.sequence > sequence)
            return {};
        const QString error = removeFile(filePath);
        if (error.isEmpty())
            placement.sequence = sequence;
        return error;
    }
    QString error;
    const QString temporary = writeTemporaryBeside(filePath, *contents, true, &error);
    if (temporary.isEmpty())
        return error;
    const std::lock_guard lock(placement.mutex);
    if (placement.sequence > sequence) {
        discardTemporary(temporary);
        return {};
    }
    error = moveIntoPlace(temporary, filePath);
    if (error.isEmpty())
        placement.sequence = sequence;
    return error;
}

QCoro::Task<> failWith(QString filePath, QString error)
{
    throw FileWriteError("cannot write " + QFile::encodeName(filePath).toStdString() + ": " + error.toStdString());
    co_return;
}

QCoro::Task<> flushInBackground(QString filePath)
{
    const QFuture<QString> flushing = async::runOnWorker<QString>([filePath] { return flushToDisk(filePath); });
    const QString error = co_await flushing;
    if (!error.isEmpty()) {
        log::write(u"storage", u"file_flush_failed", {{QStringLiteral("error"), error}});
        throw FileWriteError("cannot flush " + QFile::encodeName(filePath).toStdString() + ": " + error.toStdString());
    }
}

// What a read of the disk gives; a file that is not what the client writes is set aside.
std::optional<QByteArray> contentsOf(const QString &filePath, BoundedFileRead read)
{
    switch (read.outcome) {
    case BoundedFileRead::Outcome::read:
        return std::move(read.contents);
    case BoundedFileRead::Outcome::missing:
        return std::nullopt;
    case BoundedFileRead::Outcome::unreadable:
        log::write(u"storage", u"file_unreadable", {{QStringLiteral("error"), read.problem}});
        return std::nullopt;
    case BoundedFileRead::Outcome::notRegular:
    case BoundedFileRead::Outcome::tooLarge:
        break;
    }
    log::write(u"storage", u"file_set_aside", {{QStringLiteral("reason"), read.problem}});
    setFileAside(filePath);
    return std::nullopt;
}

} // namespace

QueuedFileWriter &QueuedFileWriter::shared()
{
    static QueuedFileWriter writer;
    return writer;
}

std::optional<QByteArray> QueuedFileWriter::read(const QString &filePath, qint64 maxBytes)
{
    if (const auto file = m_files.value(filePath); file && !file->settled())
        return file->latest;
    return contentsOf(filePath, readBoundedFile(filePath, maxBytes));
}

QCoro::Task<std::optional<QByteArray>> QueuedFileWriter::readInBackground(QString filePath, qint64 maxBytes)
{
    if (const auto file = m_files.value(filePath); file && !file->settled()) {
        std::optional<QByteArray> latest = file->latest;
        co_return latest;
    }
    const QFuture<BoundedFileRead> reading =
        async::runOnWorker<BoundedFileRead>([filePath, maxBytes] { return readBoundedFile(filePath, maxBytes); });
    BoundedFileRead read = co_await reading;
    std::optional<QByteArray> contents = contentsOf(filePath, std::move(read));
    co_return contents;
}

std::shared_ptr<QueuedFileWriter::File> QueuedFileWriter::fileFor(const QString &filePath)
{
    std::shared_ptr<File> &slot = m_files[filePath];
    if (!slot)
        slot = std::make_shared<File>();
    return slot;
}

QCoro::Task<> QueuedFileWriter::writeNow(QString filePath, QByteArray contents)
{
    const std::shared_ptr<File> file = fileFor(filePath);
    const quint64 sequence = ++m_sequence;
    QString error;
    const QString temporary = writeTemporaryBeside(filePath, contents, false, &error);
    if (!temporary.isEmpty()) {
        // A worker pass of an earlier change holds the lock only while it renames or removes.
        const std::lock_guard lock(file->placement->mutex);
        error = moveIntoPlace(temporary, filePath);
        if (error.isEmpty())
            file->placement->sequence = sequence;
    }
    if (error.isEmpty()) {
        // Every change asked for before this one is superseded: its waiters see it as written.
        file->latest = std::move(contents);
        file->latestSequence = sequence;
        file->writtenGeneration = ++file->changeGeneration;
    }
    if (!file->writing)
        m_files.remove(filePath); // settled: reads go to the disk
    if (!error.isEmpty()) {
        log::write(u"storage", u"file_write_failed", {{QStringLiteral("error"), error}});
        return failWith(std::move(filePath), std::move(error));
    }
    return flushInBackground(std::move(filePath));
}

QCoro::Task<> QueuedFileWriter::write(QString filePath, QByteArray contents)
{
    return change(std::move(filePath), std::move(contents));
}

QCoro::Task<> QueuedFileWriter::remove(QString filePath)
{
    return change(std::move(filePath), std::nullopt);
}

QCoro::Task<> QueuedFileWriter::change(QString filePath, std::optional<QByteArray> contents)
{
    const std::shared_ptr<File> file = fileFor(filePath);
    file->latest = std::move(contents);
    file->latestSequence = ++m_sequence;
    const quint64 generation = ++file->changeGeneration;
    if (!file->writing)
        startWriting(filePath, file);
    for (;;) {
        if (file->writtenGeneration >= generation)
            co_return;
        if (file->failedGeneration >= generation)
            throw FileWriteError("cannot write " + QFile::encodeName(filePath).toStdString() + ": "
                                 + file->lastError.toStdString());
        NextPass nextPass{file->waiters};
        co_await nextPass;
    }
}

void QueuedFileWriter::startWriting(const QString &filePath, const std::shared_ptr<File> &file)
{
    file->writing = true;
    async::fireAndForget(
        [](QueuedFileWriter *self, QString path, std::shared_ptr<File> file) -> QCoro::Task<> {
            // Each pass writes the latest change; changes asked for meanwhile get the next pass.
            while (file->writtenGeneration < file->changeGeneration && file->failedGeneration < file->changeGeneration) {
                const quint64 generation = file->changeGeneration;
                const std::optional<QByteArray> contents = file->latest;
                const QFuture<QString> writing = async::runOnWorker<QString>(
                    [path, contents, sequence = file->latestSequence, placement = file->placement] {
                        return placeOnDisk(path, contents, sequence, *placement);
                    });
                const QString error = co_await writing;
                if (error.isEmpty()) {
                    file->writtenGeneration = std::max(file->writtenGeneration, generation);
                } else {
                    file->failedGeneration = std::max(file->failedGeneration, generation);
                    file->lastError = error;
                    log::write(u"storage", u"file_write_failed", {{QStringLiteral("error"), error}});
                }
                for (std::coroutine_handle<> waiter : std::exchange(file->waiters, {}))
                    async::resumeLater(waiter);
            }
            file->writing = false;
            // Settled: reads go to the disk again. A newer entry for the path stays.
            const auto it = self->m_files.constFind(path);
            if (it != self->m_files.cend() && it.value() == file)
                self->m_files.erase(it);
        }(this, filePath, file),
        "storage");
}

} // namespace velmora::storage
