#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::storage {

// A file change that could not be made on disk.
class FileWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Small files that are each replaced whole, for stores that keep one file per item. Reads are
// synchronous and see the latest change at once, also while it is still being written; changes are
// made on a worker thread, atomically (core/storage/atomic_file.h), one at a time per file and in the
// order they were asked for. When several changes of one file wait, only the latest is written.
// A change that fails leaves the file as it was, and later reads see that. writeNow() puts a file in
// place before it returns, for what must survive the process being killed the next moment; a queued
// change asked for before it never lands over it.
//
// The process has one instance, so every store over the same files behaves as one. GUI thread only.
class QueuedFileWriter
{
public:
    static QueuedFileWriter &shared();

    // The file's contents; none when it is missing, unreadable or being removed. Only a regular file
    // of at most maxBytes is read (core/storage/bounded_file_read.h): anything else at the path reads as
    // missing and is moved aside to "<file>.damaged", so the next change writes a new file.
    std::optional<QByteArray> read(const QString &filePath, qint64 maxBytes);
    // As read(), for a file that may be large: the disk is read on a worker thread. The latest change
    // asked for before the call is what it gives.
    QCoro::Task<std::optional<QByteArray>> readInBackground(QString filePath, qint64 maxBytes);

    // Each completes once the change is on disk and throws FileWriteError when it cannot be made.
    QCoro::Task<> write(QString filePath, QByteArray contents);
    QCoro::Task<> remove(QString filePath);
    // Writes the file and renames it into place on this thread, before returning (a small file: this
    // blocks on the disk for a moment, without flushing); the task completes once the file is flushed to
    // disk on a worker thread. A failed write throws FileWriteError from the task and changes nothing.
    QCoro::Task<> writeNow(QString filePath, QByteArray contents);

    // True when no change is waiting or being written.
    bool isIdle() const { return m_files.isEmpty(); }

private:
    struct File;

    QueuedFileWriter() = default;
    std::shared_ptr<File> fileFor(const QString &filePath);
    QCoro::Task<> change(QString filePath, std::optional<QByteArray> contents);
    void startWriting(const QString &filePath, const std::shared_ptr<File> &file);

    // Files with a change not yet settled on disk.
    QHash<QString, std::shared_ptr<File>> m_files;
    // Numbers every change of every file in the order they were asked for.
    quint64 m_sequence = 0;
};

} // namespace velmora::storage
