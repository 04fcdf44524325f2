#pragma once

// What one open conversation sends besides its composer's text: a picked picture, video or file, a
// voice recording (hold-to-talk), the demonstration location and a contact card. A file is uploaded
// first, then sent as one message through the outbox, whose own failure handling (the failed row, its
// notice and the retries) covers a refused message. Each upload completes with the notice to show
// ("" for none): the upload's or the picker's failure, a file over the service's limit (refused before
// anything is sent). Nothing is sent, and nothing is to be shown, when the chat closed meanwhile.

#include "features/im/chat/im_chat_media_pickers.h"
#include "features/im/data/im_action_results.h"
#include "features/im/data/im_friend.h"

#include "core/platform/file_selection_plugin.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora::im {

class ImChatContext;
class ImChatOutbox;
class ImChatVoiceHold;

// What the contact-card cell offers: the friends as the list holds them now, or the notice that says
// why there are none.
struct ImContactCardChoice
{
    QList<ImFriend> friends;
    QString notice; // empty when there are friends
};

class ImChatUploads : public QObject
{
    Q_OBJECT
public:
    // Uploads of a file of at least this size show their progress on the screen.
    static constexpr qint64 kShownUploadBytes = 1024 * 1024;

    // Works for `chat` and sends through `outbox`, which outlive it.
    ImChatUploads(const ImChatContext &chat, ImChatOutbox &outbox, QObject *parent = nullptr);
    ~ImChatUploads() override;

    // Hold-to-talk: its recordings go out through sendVoiceRecording().
    ImChatVoiceHold *voiceHold() const { return m_voiceHold; }
    // The chat closed: a recording under way is cancelled.
    void close();

    QCoro::Task<QString> sendPickedImage(ImImageSource source);
    QCoro::Task<QString> sendPickedVideo();
    QCoro::Task<QString> sendPickedFile();
    // A finished voice recording of `seconds`: uploaded and sent as "audio".
    QCoro::Task<QString> sendVoiceRecording(QString path, double seconds);
    // The fixed demonstration point.
    void sendDemoLocation();
    ImContactCardChoice contactCardChoice() const;
    void sendContactCard(const ImFriend &friendRecord);

    // The name of the large file being uploaded now (the newest), empty when none.
    QString uploadingName() const { return m_uploading.isEmpty() ? QString() : m_uploading.constLast(); }

Q_SIGNALS:
    // uploadingName() changed.
    void uploadingChanged();

private:
    using ImContentOfUpload = std::function<QString(const ImAttachmentUploadResult &)>;
    QCoro::Task<QString> uploadAndSend(platform::SelectedFile file, QString contentType, ImContentOfUpload content,
                                       QString failureText);

    const ImChatContext &m_chat;
    ImChatOutbox &m_outbox;
    ImChatVoiceHold *m_voiceHold;
    QStringList m_uploading; // names of the large files being uploaded, oldest first
};

} // namespace velmora::im
