/*
 * Keeps typed preferences in a hash in memory and mirrors them to one JSON file. Loading reads and
 * decodes that file on a worker, then builds the object from whatever could be used. Getters look
 * in the hash, while a setter edits it, takes a generation number and waits until a write pass
 * reports that number as written or failed. One background loop per object runs the passes, so its
 * writes do not overlap. Hash, generations and waiter list have no lock and must stay on one
 * thread; the workers get copies.
 */
#include "core/storage/platform_preferences.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/run_on_worker.h"
#include "core/log/log.h"
#include "core/storage/atomic_file.h"
#include "core/storage/bounded_file_read.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::storage {
namespace {

// Put in the root by encode() and demanded by decode(): with another number here, existing files
// count as damaged and are moved aside on load.
constexpr int kFormatVersion = 1;

struct LoadResult
{
    // Empty whenever problem is set.
    QHash<QString, PlatformPreferences::Value> values;
    QString problem; // empty when the file was read (or did not exist)
};

// Reads only a regular file of sane size (core/storage/bounded_file_read.h). A damaged or too large
// file is moved aside; anything that is not a regular file is left where it is.
LoadResult readFile(const QString &filePath)
{
    using Outcome = BoundedFileRead::Outcome;
    const BoundedFileRead read = readBoundedFile(filePath, PlatformPreferences::kMaxFileBytes);
    switch (read.outcome) {
    case Outcome::missing:
        return {};
    case Outcome::notRegular:
        return {{}, QStringLiteral("damaged: not a regular file")};
    case Outcome::unreadable:
        return {{}, QStringLiteral("unreadable: ") + read.problem};
    case Outcome::tooLarge:
        setFileAside(filePath);
        return {{}, QStringLiteral("damaged: too large")};
    case Outcome::read:
        break;
    }
    if (std::optional<QHash<QString, PlatformPreferences::Value>> values = PlatformPreferences::decode(read.contents))
        return {std::move(*values), QString()};
    setFileAside(filePath);
    return {{}, QStringLiteral("damaged")};
}

// Replaces the file, unless the contents are more than the next load would read: then the file on disk
// stays as it is and the change fails.
QString writePreferencesFile(const QString &filePath, const QByteArray &contents)
{
    // Exactly 4194304 bytes still pass. After a refusal the change stays in memory, so later
    // passes fail as well until enough has been removed or shortened.
    if (contents.size() > PlatformPreferences::kMaxFileBytes)
        return QStringLiteral("the preferences would take %1 bytes, more than the limit of %2")
            .arg(contents.size())
            .arg(PlatformPreferences::kMaxFileBytes);
    return writeFileAtomically(filePath, contents);
}

} // namespace

PlatformPreferences::PlatformPreferences(QString filePath, QHash<QString, Value> values)
    : m_filePath(std::move(filePath))
    , m_values(std::move(values))
{
}

PlatformPreferences::~PlatformPreferences() = default;

QCoro::Task<std::shared_ptr<PlatformPreferences>> PlatformPreferences::load(QString filePath)
{
    // The future is made before the wait: GCC 12 destroys captures of temporaries inside a co_await
    // expression twice.
    const QFuture<LoadResult> reading = async::runOnWorker<LoadResult>([filePath] { return readFile(filePath); });
    LoadResult loaded = co_await reading;
    // A problem is only logged: the caller still gets a usable, empty store.
    if (!loaded.problem.isEmpty())
        log::write(u"storage", u"preferences_reset", {{QStringLiteral("reason"), loaded.problem}});
    // Plain new, because std::make_shared cannot reach the private constructor. The shared_ptr is
    // required, since change() and startWrite() call shared_from_this().
    co_return std::shared_ptr<PlatformPreferences>(new PlatformPreferences(filePath, std::move(loaded.values)));
}

template<typename T>
std::optional<T> PlatformPreferences::get(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    // Types are not converted: a stored int 1 asked for as bool gives nullopt, although
    // containsKey() says true.
    if (const T *value = std::get_if<T>(&*it))
        return *value;
    log::write(u"storage", u"preference_type_mismatch", {{QStringLiteral("key"), key}});
    return std::nullopt;
}

std::optional<bool> PlatformPreferences::getBool(const QString &key) const
{
    return get<bool>(key);
}

std::optional<qint64> PlatformPreferences::getInt(const QString &key) const
{
    return get<qint64>(key);
}

std::optional<QString> PlatformPreferences::getString(const QString &key) const
{
    return get<QString>(key);
}

QCoro::Task<> PlatformPreferences::setBool(QString key, bool value)
{
    return change(std::move(key), Value(value));
}

QCoro::Task<> PlatformPreferences::setInt(QString key, qint64 value)
{
    return change(std::move(key), Value(value));
}

QCoro::Task<> PlatformPreferences::setString(QString key, QString value)
{
    return change(std::move(key), Value(std::move(value)));
}

QCoro::Task<> PlatformPreferences::remove(QString key)
{
    // Removing an absent key still counts as a change and causes a write.
    return change(std::move(key), std::nullopt);
}

QCoro::Task<> PlatformPreferences::change(QString key, std::optional<Value> value)
{
    // Keeps the object alive while this coroutine is suspended, even if the caller drops its last
    // reference.
    const auto self = shared_from_this();
    if (value)
        m_values.insert(key, std::move(*value));
    else
        m_values.remove(key);
    // Changes 1, 2 and 3 in quick succession: the first pass took its snapshot at 1, the second
    // writes 2 and 3 together and sets m_writtenGeneration to 3, which completes both.
    const quint64 generation = ++m_changeGeneration;
    if (!m_writing)
        startWrite();
    for (;;) {
        // Success is checked first because several passes may have ended before this resumes. With
        // failed at 2 and written at 3, change 2 completes normally, as pass 3 wrote the whole
        // hash.
        if (m_writtenGeneration >= generation)
            co_return;
        if (m_failedGeneration >= generation)
            throw PreferencesWriteError("cannot write the preferences: " + m_lastWriteError.toStdString());
        // The pass that ends next may have taken its snapshot before this change, hence the new
        // check after each wake-up.
        WritePassAwaiter nextPass{*this};
        co_await nextPass;
    }
}

namespace {
// Preferences files with a write pass under way, on the GUI thread only.
int g_preferencesWritesUnderWay = 0;
} // namespace

bool PlatformPreferences::anyWriteUnderWay()
{
    // The count drops only when an object's loop ends, so this stays true between two of its
    // passes.
    return g_preferencesWritesUnderWay > 0;
}

void PlatformPreferences::startWrite()
{
    // Set before the loop starts and cleared only at its end. A second loop could otherwise finish
    // an older snapshot last and put old values back on disk.
    m_writing = true;
    ++g_preferencesWritesUnderWay;
    // The lambda captures nothing and takes self as a parameter: parameters are kept in the
    // coroutine frame, whereas captures would die with the lambda object at the end of this
    // statement.
    async::fireAndForget(
        [](std::shared_ptr<PlatformPreferences> self) -> QCoro::Task<> {
            // Each pass writes everything changed so far; changes made meanwhile get the next pass.
            while (self->m_writtenGeneration < self->m_changeGeneration
                   && self->m_failedGeneration < self->m_changeGeneration) {
                // Number and contents are taken with no wait between them, so the number covers
                // exactly what is written.
                const quint64 generation = self->m_changeGeneration;
                const QByteArray contents = encode(self->m_values);
                const QFuture<QString> writing = async::runOnWorker<QString>(
                    [path = self->m_filePath, contents] { return writePreferencesFile(path, contents); });
                const QString error = co_await writing;
                if (error.isEmpty()) {
                    self->m_writtenGeneration = generation;
                } else {
                    // A failed pass is not repeated by itself: the loop goes on only if a newer
                    // change exists. That next pass writes the whole hash, including the value
                    // that failed here.
                    self->m_failedGeneration = generation;
                    self->m_lastWriteError = error;
                    log::write(u"storage", u"preferences_write_failed", {{QStringLiteral("error"), error}});
                }
                Q_EMIT self->writeFinished();
                // The list is emptied first, so a waiter that needs another pass can register
                // again without being resumed twice for this one.
                for (std::coroutine_handle<> waiter : std::exchange(self->m_writeWaiters, {}))
                    async::resumeLater(waiter);
            }
            // No wait separates the last loop check from this line; otherwise a change could see
            // m_writing still true and wait for a pass that never comes.
            self->m_writing = false;
            --g_preferencesWritesUnderWay;
        }(shared_from_this()),
        "storage");
}

QByteArray PlatformPreferences::encode(const QHash<QString, Value> &values)
{
    QJsonObject entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QJsonObject entry;
        if (const bool *flag = std::get_if<bool>(&it.value())) {
            entry.insert(QStringLiteral("type"), QStringLiteral("bool"));
            entry.insert(QStringLiteral("value"), *flag);
        } else if (const qint64 *number = std::get_if<qint64>(&it.value())) {
            // As text, so that every 64-bit value survives (JSON numbers are doubles).
            entry.insert(QStringLiteral("type"), QStringLiteral("int"));
            entry.insert(QStringLiteral("value"), QString::number(*number));
        } else {
            // Relies on Value having just three alternatives: with a fourth, std::get would throw
            // here.
            entry.insert(QStringLiteral("type"), QStringLiteral("string"));
            entry.insert(QStringLiteral("value"), std::get<QString>(it.value()));
        }
        // The type is stored because ints and strings both have text values: 5 becomes {"type":
        // "int", "value": "5"}.
        entries.insert(it.key(), entry);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormatVersion);
    root.insert(QStringLiteral("values"), entries);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Nullopt rejects the file as a whole and makes readFile() move it aside; an empty hash is a valid
// result.
std::optional<QHash<QString, PlatformPreferences::Value>> PlatformPreferences::decode(const QByteArray &contents)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing or non-numeric format reads as 0 and is rejected too.
    if (root.value(QStringLiteral("format")).toInt() != kFormatVersion || !root.value(QStringLiteral("values")).isObject())
        return std::nullopt;
    const QJsonObject entries = root.value(QStringLiteral("values")).toObject();
    QHash<QString, Value> values;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry that is not an object becomes an empty one, whose empty type matches no branch
        // below.
        const QJsonObject entry = it.value().toObject();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QJsonValue value = entry.value(QStringLiteral("value"));
        bool ok = false;
        if (type == QLatin1String("bool") && value.isBool()) {
            values.insert(it.key(), value.toBool());
        } else if (type == QLatin1String("int") && value.isString()) {
            // Text such as "12x" or a number beyond 64 bits clears ok, and the entry is skipped.
            const qint64 number = value.toString().toLongLong(&ok);
            if (ok)
                values.insert(it.key(), number);
        } else if (type == QLatin1String("string") && value.isString()) {
            values.insert(it.key(), value.toString());
        }
        // A damaged entry is left out; the others still load.
    }
    // Skipped entries also vanish from the file at the next write, which encodes only the hash.
    return values;
}

} // namespace velmora::storage
