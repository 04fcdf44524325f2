#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace velmora::storage {

// A preference change that could not be written to disk (the value stays in memory for this run).
class PreferencesWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The process-wide key-value preferences: typed values (bool, 64-bit integer, string) in one JSON
// file, loaded once and then read synchronously from memory. Changes apply in memory at once; the
// returned task completes when the file that holds them has been replaced atomically (written beside
// and renamed over, on a worker thread). Changes made while a write runs are written together next.
//
// A file that is missing, unreadable or damaged loads as an empty store (a damaged one is moved to
// "<file>.damaged" first), and a value of another type than asked for reads as absent: bad preferences
// never stop the client. Only a regular file of at most kMaxFileBytes is read; anything else at the
// path (a FIFO, a device, a huge file) reads as damaged, and a change that would make the file larger
// fails instead of being written.
class PlatformPreferences : public QObject, public std::enable_shared_from_this<PlatformPreferences>
{
    Q_OBJECT
public:
    using Value = std::variant<bool, qint64, QString>;

    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    static QCoro::Task<std::shared_ptr<PlatformPreferences>> load(QString filePath);

    // True while any preferences file of this process is being written (the writes run on a worker;
    // whoever ends the process lets them finish first).
    static bool anyWriteUnderWay();
    ~PlatformPreferences() override;

    const QString &filePath() const { return m_filePath; }

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    bool containsKey(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }

    // Each throws PreferencesWriteError when the file cannot be written.
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setInt(QString key, qint64 value);
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> remove(QString key);

    // The file contents for a set of values, and the values of file contents (none when damaged).
    static QByteArray encode(const QHash<QString, Value> &values);
    static std::optional<QHash<QString, Value>> decode(const QByteArray &contents);

Q_SIGNALS:
    void writeFinished();

private:
    PlatformPreferences(QString filePath, QHash<QString, Value> values);

    template<typename T>
    std::optional<T> get(const QString &key) const;
    QCoro::Task<> change(QString key, std::optional<Value> value);
    void startWrite();

    // Waits for the end of the next write pass. Unlike waiting on writeFinished through qCoro, it
    // stays safe when several passes end before the waiter runs.
    struct WritePassAwaiter
    {
        PlatformPreferences &preferences;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { preferences.m_writeWaiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    QString m_filePath;
    QHash<QString, Value> m_values;
    quint64 m_changeGeneration = 0; // bumped by every change
    quint64 m_writtenGeneration = 0; // the latest change on disk
    quint64 m_failedGeneration = 0; // the latest change whose write failed
    QString m_lastWriteError;
    bool m_writing = false;
    std::vector<std::coroutine_handle<>> m_writeWaiters;
};

} // namespace velmora::storage
