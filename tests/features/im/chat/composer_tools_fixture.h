#pragma once

// The chat session's composer tools without widgets (attachments, hold-to-talk, calls), against the
// local test service with fake pickers, a fake recorder and a manual clock.

#include "features/im/chat/im_chat_session.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/data/im_replay_store.h"

#include "core/platform/platform_providers.h"
#include "features/im/application/im_state_test_context.h"
#include "features/im/chat/settle_chat.h"
#include "support/fake_chat_media.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace velmora::testing {

class ImChatComposerToolsSuite : public ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        scopedClock = std::make_unique<async::ScopedTimeSource>(clock);
        context->registry.add(QString(platform::kFileSelectionPlugin), &picker);
        context->registry.add(QString(platform::kAudioRecordingPlugin), &recording);
        container().overrideWith(im::imLocalCacheFolderProvider,
                                 state::Provider<QString>([folder = folder.path()](state::Ref) { return folder; }));
        beforeSignIn();
        signIn(kAlice);
        listSubscription = container().listen(im::imConversationsProvider, [](const auto &) {});
        if (waitsForTheList()) {
            ASSERT_TRUE(eventually([&] { return container().read(im::imConversationsProvider).hasValue(); }));
        }
    }
    // Rules the service needs before the client signs in.
    virtual void beforeSignIn() {}
    virtual bool waitsForTheList() const { return true; }
    void TearDown() override
    {
        session.reset();
        listSubscription.cancel();
        scopedClock.reset();
        ImStateSuite::TearDown();
    }

    im::ImChatSession &openChat(qint64 conversationId)
    {
        return openChat(QString::number(conversationId));
    }
    im::ImChatSession &openChat(const QString &idText)
    {
        session = std::make_unique<im::ImChatSession>(container(), idText, QStringLiteral("聊天"), std::nullopt);
        session->open();
        // The opening's requests are all made before the log is cleared.
        EXPECT_TRUE(settleChat(container(), *session));
        testing::waitFor(service->clearRequests());
        return *session;
    }

    // The contents and types of the messages posted since the requests were last cleared.
    QList<std::pair<QString, QString>> sentMessages()
    {
        QList<std::pair<QString, QString>> sent;
        for (const RecordedRequest &request : requestsTo(QStringLiteral("/im/messages"), "POST")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            sent.append({body.value("content_type").toString(), body.value("content").toString()});
        }
        return sent;
    }

    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    ManualTimeSource clock{1'765'000'000'000};
    std::unique_ptr<async::ScopedTimeSource> scopedClock;
    QTemporaryDir folder;
    FakeChatFilePicker picker;
    FakeChatRecordingService recording;
    state::Subscription listSubscription;
    std::unique_ptr<im::ImChatSession> session;
};

} // namespace velmora::testing
