#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::storage {

// What reading a stored file gave.
struct BoundedFileRead
{
    enum class Outcome {
        read,       // `contents` holds the whole file
        missing,    // nothing at the path
        notRegular, // a FIFO, a device, a folder, a socket (or a link to one)
        tooLarge,   // more than the limit
        unreadable, // it could not be opened or read
    };

    Outcome outcome = Outcome::missing;
    QByteArray contents;
    QString problem; // for the log; empty when read or missing
};

// Reads a file the client wrote itself, taking only what it could have written: a regular file of at
// most maxBytes. Anything else at the path is left unread, so that no file put in its place can block
// the reader (a FIFO waits for a writer), make it read for ever (a link to /dev/zero) or take the
// memory (a huge or sparse file). The path is checked again after opening, without blocking. Blocks on
// the disk only.
BoundedFileRead readBoundedFile(const QString &filePath, qint64 maxBytes);

// Moves a file that did not read aside to "<file>.damaged" (replacing an older one) for inspection;
// the next write puts a new file in its place.
void setFileAside(const QString &filePath);

} // namespace velmora::storage
