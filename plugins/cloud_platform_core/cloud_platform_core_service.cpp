/*
 * Finds the cloud configuration file in one folder, checks it and keeps its options as the default
 * app. The first call that succeeds reads and parses the file; later calls return the stored
 * options without touching the disk. Failures are thrown as platform exceptions and store nothing,
 * so a later call tries again.
 */
#include "plugins/cloud_platform_core/cloud_platform_core_service.h"

#include "core/platform/platform_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::plugins {

namespace {

// Tried in this order, so the desktop file wins when both exist.
const QLatin1StringView kConfigFileNames[] = {QLatin1StringView("google-services-desktop.json"),
                                              QLatin1StringView("google-services.json")};

// Throws and does not return, so callers need no branch after it. Both values go into one arg()
// call, which keeps a "%2" inside the path from being replaced.
[[noreturn]] void invalid(const QString &path, const QString &what)
{
    throw platform::PlatformException(QStringLiteral("invalid-config"), QStringLiteral("%1: %2").arg(path, what));
}

// A missing key and a value of another type both give an empty text: a number written without
// quotes is not converted.
QString text(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

CloudPlatformCoreService::CloudPlatformCoreService(QObject *parent, QString configDirectory)
    : QObject(parent)
    , m_configDirectory(std::move(configDirectory))
{}

platform::CloudAppOptions CloudPlatformCoreService::parseOptions(const QByteArray &json, const QString &configPath)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        invalid(configPath, QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    const QJsonObject project = root.value(QLatin1StringView("project_info")).toObject();
    const QJsonArray clients = root.value(QLatin1StringView("client")).toArray();
    // Only the first client and its first key are used. Absent sections become empty objects, so a
    // gap at any level ends as an empty field and is caught by the check below.
    const QJsonObject client = clients.isEmpty() ? QJsonObject() : clients.first().toObject();
    const QJsonArray apiKeys = client.value(QLatin1StringView("api_key")).toArray();

    platform::CloudAppOptions options;
    options.projectId = text(project, QLatin1StringView("project_id"));
    options.messagingSenderId = text(project, QLatin1StringView("project_number"));
    options.storageBucket = text(project, QLatin1StringView("storage_bucket"));
    options.appId = text(client.value(QLatin1StringView("client_info")).toObject(), QLatin1StringView("mobilesdk_app_id"));
    options.apiKey = apiKeys.isEmpty() ? QString() : text(apiKeys.first().toObject(), QLatin1StringView("current_key"));
    options.configPath = configPath;
    // These three are required; the sender id and the storage bucket may stay empty.
    if (options.projectId.isEmpty() || options.appId.isEmpty() || options.apiKey.isEmpty())
        invalid(configPath, QStringLiteral("project id, app id or API key missing"));
    return options;
}

// Has no suspension point, so the file is read within the call.
QCoro::Task<platform::CloudAppOptions> CloudPlatformCoreService::initializeApp()
{
    // Copies: the task's promise moves from what it is given.
    if (m_defaultApp)
        co_return platform::CloudAppOptions(*m_defaultApp);
    const QDir directory(m_configDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : m_configDirectory);
    for (QLatin1StringView name : kConfigFileNames) {
        const QString path = directory.filePath(name);
        QFile file(path);
        // Only an absent file leads to the next name. One that exists but cannot be opened or
        // parsed throws, even if the second file would be valid.
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            invalid(path, file.errorString());
        // Assigned only after parsing succeeded, so defaultApp() has no value until a complete
        // configuration was read.
        m_defaultApp = parseOptions(file.readAll(), path);
        co_return platform::CloudAppOptions(*m_defaultApp);
    }
    throw platform::PlatformException(QStringLiteral("no-config"),
                                      QStringLiteral("no cloud platform configuration in %1").arg(directory.path()));
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_cloud_platform_core_service.cpp"
