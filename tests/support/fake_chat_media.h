#pragma once

// The chat's media devices for tests: a file picker that hands over a prepared file (or nothing, or
// a file without a path) and an audio recorder that writes a small file where it is told to record,
// records what it was asked, and can be held inside its permission question or its start.

#include "core/platform/audio_recording_plugin.h"
#include "core/platform/file_selection_plugin.h"
#include "core/platform/platform_exception.h"
#include "support/test_gate.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmora::testing {

class FakeChatFilePicker : public QObject, public platform::FileSelectionPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::FileSelectionPlugin)
public:
    QCoro::Task<QList<platform::SelectedFile>> openFiles(QString title, QStringList nameFilters, bool) override
    {
        titles.append(title);
        filters.append(nameFilters.join(u';'));
        if (!picked)
            co_return QList<platform::SelectedFile>{};
        co_return QList<platform::SelectedFile>{*picked};
    }

    // Hands over `path` (its name as the file's own) from now on.
    void pick(const QString &path) { picked = platform::SelectedFile{path, QFileInfo(path).fileName()}; }

    std::optional<platform::SelectedFile> picked; // none: the dialog is cancelled
    QStringList titles;
    QStringList filters;
};

// What the recorders of one FakeChatRecordingService were asked, in order.
struct FakeRecorderLog
{
    QStringList calls; // "permission", "start", "stop", "cancel"
    QString path;      // where the last start recorded
    std::optional<platform::RecordConfig> config;
    bool granted = true;
    bool failStart = false;
    TestGate *holdPermission = nullptr; // the permission answer waits for it when set
    bool recording = false;
};

class FakeChatRecorder : public platform::AudioRecorder
{
public:
    explicit FakeChatRecorder(std::shared_ptr<FakeRecorderLog> log) : m_log(std::move(log)) {}

    QCoro::Task<bool> hasPermission() override
    {
        const auto log = m_log;
        log->calls.append(QStringLiteral("permission"));
        if (log->holdPermission)
            co_await log->holdPermission->wait();
        co_return log->granted;
    }
    QCoro::Task<void> start(platform::RecordConfig config, QString path) override
    {
        m_log->calls.append(QStringLiteral("start"));
        if (m_log->failStart)
            throw platform::PlatformException(QStringLiteral("start-failed"), QStringLiteral("no microphone"));
        m_log->config = config;
        m_log->path = path;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("fake m4a");
        m_log->recording = true;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        m_log->calls.append(QStringLiteral("stop"));
        m_log->recording = false;
        co_return m_log->path;
    }
    QCoro::Task<void> cancel() override
    {
        m_log->calls.append(QStringLiteral("cancel"));
        m_log->recording = false;
        QFile::remove(m_log->path);
        co_return;
    }
    bool isRecording() const override { return m_log->recording; }

private:
    std::shared_ptr<FakeRecorderLog> m_log;
};

class FakeChatRecordingService : public QObject, public platform::AudioRecordingPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::AudioRecordingPlugin)
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder() override { return std::make_unique<FakeChatRecorder>(log); }

    std::shared_ptr<FakeRecorderLog> log = std::make_shared<FakeRecorderLog>();
};

} // namespace velmora::testing
