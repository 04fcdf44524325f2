/*
 * Runs each read, write or delete as one QtKeychain job, wrapped so that a coroutine can await it.
 * The three operations share one path: makeJob configures the job, run starts it and waits for its
 * finished signal, and the caller then inspects the job's error. That last step needs the job to
 * outlive its signal, so the coroutine owns it through a handle. Real failures go through fail,
 * which logs and throws, while a missing entry counts as a normal answer for read and remove.
 */
#include "plugins/secure_storage/secure_storage_service.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace velmora::plugins {
namespace {

// The coroutine may resume while the job is still emitting finished, so deleting the job directly
// could destroy the sender in the middle of its signal.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template<typename Job>
using JobHandle = std::unique_ptr<Job, DeleteLater>;

template<typename Job>
JobHandle<Job> makeJob(const QString &serviceName, const QString &key)
{
    JobHandle<Job> job(new Job(serviceName));
    // By default a QtKeychain job deletes itself after finishing; the callers still read its error
    // and text then, and JobHandle would free it a second time.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text copy of a secret
    job->setKey(key);
    return job;
}

QString errorCode(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return QStringLiteral("ok");
    case QKeychain::EntryNotFound: return QStringLiteral("entry_not_found");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("could_not_delete");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("access_denied_by_user");
    case QKeychain::AccessDenied: return QStringLiteral("access_denied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("no_backend");
    case QKeychain::NotImplemented: return QStringLiteral("not_implemented");
    case QKeychain::OtherError: return QStringLiteral("other");
    }
    // Reached only by a value outside the listed enumerators. With no default label, the compiler
    // can warn when the enum gains one.
    return QStringLiteral("other");
}

// Starts the job and waits for it (QtKeychain starts jobs from the event loop, never inside start()).
QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

// Callers rule out NoError first. The log gets the operation and the code but not the key; the
// exception also carries QtKeychain's own error text. Thrown inside a coroutine, it reaches
// whoever awaits the task.
[[noreturn]] void fail(const char *operation, const QKeychain::Job &job)
{
    log::write(u"secure_storage", u"operation_failed",
               {{QStringLiteral("operation"), operation}, {QStringLiteral("code"), errorCode(job.error())}});
    throw platform::PlatformException(errorCode(job.error()), job.errorString());
}

} // namespace

SecureStorageService::SecureStorageService(QObject *parent, QString serviceName)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
{
}

QCoro::Task<std::optional<QString>> SecureStorageService::read(QString key)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, key);
    QCoro::Task<> running = run(job.get());
    co_await std::move(running);
    // A missing entry gives nullopt, which keeps it distinct from a stored empty string.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("read", *job);
    co_return job->textData();
}

QCoro::Task<void> SecureStorageService::write(QString key, QString value)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, key);
    job->setTextData(value);
    QCoro::Task<> running = run(job.get());
    co_await std::move(running);
    if (job->error() != QKeychain::NoError)
        fail("write", *job);
}

QCoro::Task<void> SecureStorageService::remove(QString key)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, key);
    QCoro::Task<> running = run(job.get());
    co_await std::move(running);
    // Deleting what is not there is no failure.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("delete", *job);
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_secure_storage_service.cpp"
