#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::storage {

// Replaces the file at `filePath` with `contents`, creating its folder: the contents go to a new
// temporary file beside it (readable by this user only), which is flushed to disk and then renamed
// over the file. A reader, or a crash at any point, sees either the old file or the new one, never
// a mix. Gives the error's text, or an empty text on success. Blocks: call it on a worker thread.
QString writeFileAtomically(const QString &filePath, const QByteArray &contents);

// The two steps of writeFileAtomically, for writers that order the renames of one file themselves.
// writeTemporaryBeside writes the contents to a new temporary file beside `filePath` (flushed to disk
// when `flush` is set) and gives its path, or an empty path with the error's text in `error`.
// moveIntoPlace renames it over the file, or removes it when that fails; it gives the error's text.
QString writeTemporaryBeside(const QString &filePath, const QByteArray &contents, bool flush, QString *error);
QString moveIntoPlace(const QString &temporaryPath, const QString &filePath);
// Removes a temporary file that is not to be used.
void discardTemporary(const QString &temporaryPath);

// Flushes the file and the folder that names it to disk (after a rename that was not flushed).
// Gives the error's text, or empty.
QString flushToDisk(const QString &filePath);

// Removes the file; a file that is already gone is a success. Gives the error's text, or empty.
QString removeFile(const QString &filePath);

namespace testing {
// While set, every atomic write stops once its temporary file is written, as a crash just before the
// rename would: the temporary file stays, the file itself is untouched, and the write reports failure.
void interruptAtomicWritesBeforeRename(bool interrupt);
} // namespace testing

} // namespace velmora::storage
