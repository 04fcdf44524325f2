#include "core/storage/queued_file_writer.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/run_on_worker.h"
#include "core/log/log.h"
#include "core/storage/atomic_file.h"

#include <QCoro/QCoroFuture>
#include <QFile>

#include <coroutine>
#include <vector>

namespace velmora::storage {

struct QueuedFileWriter::File
{
    std::optional<QByteArray> latest; // what the file is to hold; none: removed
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

} // namespace

QueuedFileWriter &QueuedFileWriter::shared()
{
    static QueuedFileWriter writer;
    return writer;
}

std::optional<QByteArray> QueuedFileWriter::read(const QString &filePath) const
{
    if (const auto file = m_files.value(filePath); file && !file->settled())
        return file->latest;
    QFile disk(filePath);
    if (!disk.open(QIODevice::ReadOnly))
        return std::nullopt;
    return disk.readAll();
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
    std::shared_ptr<File> &slot = m_files[filePath];
    if (!slot)
        slot = std::make_shared<File>();
    const std::shared_ptr<File> file = slot;
    file->latest = std::move(contents);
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
                const QFuture<QString> writing = async::runOnWorker<QString>([path, contents] {
                    return contents ? writeFileAtomically(path, *contents) : removeFile(path);
                });
                const QString error = co_await writing;
                if (error.isEmpty()) {
                    file->writtenGeneration = generation;
                } else {
                    file->failedGeneration = generation;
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
