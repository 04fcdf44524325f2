#pragma once

// Real clients as processes against one local test service: each with a profile folder of its own,
// signed in as a seeded user.

#include "support/chat_client/chat_client_process.h"
#include "support/qt_print.h"
#include "support/test_service_suite.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <thread>

namespace velmora::testing {

// Checks `done` every few milliseconds for up to `timeout`.
template<typename F>
bool eventually(F &&done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class ChatClientsSuite : public TestServiceSuite
{
protected:
    // A client process signed in as `user` on the profile folder `profile` (kept by the test, so
    // that a client started again on it finds its session and its outbox), with `environment` set
    // over this process's.
    static std::unique_ptr<ChatClientProcess> client(const SeedUser &user, const QString &profile,
                                                     const QString &open = {}, bool manualClock = false,
                                                     const QMap<QString, QString> &environment = {})
    {
        ChatClientProcessOptions options;
        options.profileDir = profile;
        options.serviceUrl = service->baseUrl();
        options.user = QString::fromLatin1(user.userName);
        options.password = QString::fromLatin1(user.password);
        options.open = open;
        options.manualClock = manualClock;
        options.environment = environment;
        // A client that crashes, fails or leaves a sanitizer report fails the test.
        options.reportProblem = [](const std::string &problem) { ADD_FAILURE() << problem; };
        auto process = std::make_unique<ChatClientProcess>(options);
        process->start();
        return process;
    }

    // The value of the line "KEY value" among a command's data lines; empty when there is none.
    static QString valueOf(const QStringList &lines, const QString &key)
    {
        for (const QString &line : lines) {
            if (line.startsWith(key + u' '))
                return line.mid(key.size() + 1);
        }
        return {};
    }

    static QString chat(qint64 conversationId) { return QStringLiteral("/im/chat/%1").arg(conversationId); }

    // The texts of what the conversation stores from `senderId`, oldest first.
    static QStringList storedTexts(qint64 conversationId, qint64 senderId)
    {
        QStringList texts;
        for (const QJsonObject &message : velmora::testing::waitFor(service->storedImMessages(conversationId))) {
            if (message.value(QStringLiteral("sender_id")).toInteger() == senderId)
                texts.append(message.value(QStringLiteral("content")).toString());
        }
        return texts;
    }
};

} // namespace velmora::testing
