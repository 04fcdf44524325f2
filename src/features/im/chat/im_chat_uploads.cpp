/*
 * Turns what the user picks, records or chooses into chat messages. The picture, video, file and
 * voice paths meet in uploadAndSend(), which uploads first, builds the message content from the
 * result and hands it to the outbox; the location and the contact card need no upload and go to
 * the outbox directly. The sending methods do nothing without a conversation or once the chat is
 * closed. After a wait the code looks again at whether this object still exists and the chat is
 * still open, since both can change while a dialog or an upload is under way.
 */
#include "features/im/chat/im_chat_uploads.h"

#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/im_chat_outbox.h"
#include "features/im/chat/im_chat_voice_hold.h"

#include "features/im/application/im_state_providers.h"
#include "features/im/content/contact_card.h"
#include "features/im/content/message_content_writers.h"
#include "features/im/data/im_repository.h"
#include "features/im/data/im_repository_errors.h"
#include "screen_kit/failure_texts.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/navigation/page.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"

#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

namespace velmora::im {

namespace {

const QString kImageFailed = QStringLiteral("图片上传或发送失败");

void logPickerFailure(const std::exception &error)
{
    log::write(u"im_chat", u"picker_failed", {{QStringLiteral("error"), error.what()}});
}

// The file `picking` gives, or none when the dialog was cancelled or there was no picker (logged).
QCoro::Task<std::optional<platform::SelectedFile>> pickedOrNone(QCoro::Task<std::optional<platform::SelectedFile>> picking)
{
    // A failure inside the picker comes out of this co_await, so the catch has to surround it.
    // Only platform exceptions become "none"; others go on to the caller.
    try {
        co_return co_await picking;
    } catch (const platform::PlatformException &error) {
        logPickerFailure(error);
    }
    co_return std::nullopt;
}

} // namespace

// The voice hold is a child object and goes away with this one, so its callback can hold a plain
// `this`. The callback runs only after the hold has checked that it still exists.
ImChatUploads::ImChatUploads(const ImChatContext &chat, ImChatOutbox &outbox, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
    , m_outbox(outbox)
    , m_voiceHold(new ImChatVoiceHold(
          chat.container(), [this](QString path, double seconds) { return sendVoiceRecording(std::move(path), seconds); },
          this))
{
}

ImChatUploads::~ImChatUploads() = default;

// Ends hold-to-talk for good: a disposed hold ignores later presses. Uploads under way are not
// stopped here; they see the closed chat when they resume and send nothing.
void ImChatUploads::close()
{
    m_voiceHold->dispose();
}

// The common path of uploaded messages. The arguments are taken by value because the coroutine
// uses them after its waits, when the caller's own may be gone. `content` runs only after a
// successful upload. An empty result covers both success and a chat that closed meanwhile, so the
// caller has nothing to show in either case.
QCoro::Task<QString> ImChatUploads::uploadAndSend(platform::SelectedFile file, QString contentType,
                                                  ImContentOfUpload content, QString failureText)
{
    const auto self = navigation::ownerGuard(this);
    const ImRepository repository = m_chat.container().read(imRepositoryProvider);
    // Decided once, so that the name added here is removed again later even if the file changes or
    // disappears during the upload. A file of exactly 1048576 bytes counts as large; a missing one
    // has size 0 and does not.
    const bool shown = QFileInfo(file.path).size() >= kShownUploadBytes;
    if (shown) {
        m_uploading.append(file.name);
        Q_EMIT uploadingChanged();
    }
    std::optional<ImAttachmentUploadResult> uploaded;
    QString notice;
    try {
        auto uploading = repository.uploadImAttachment(ImUploadFile{file.path, file.name});
        uploaded = co_await uploading;
    } catch (const ImArgumentError &tooLarge) {
        // Refused before any request: the service's limit, said as it is.
        notice = QString::fromUtf8(tooLarge.what());
    } catch (...) {
        // The log gets the actual reason, while the user sees the text that fits the kind of
        // upload.
        log::write(u"im_chat", u"upload_failed", {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
        notice = failureText;
    }
    // Must come before any use of a member, since the object may have been deleted during the
    // upload.
    if (!self)
        co_return QString();
    // Done before the check for a closed chat, so the name never stays in the list after its
    // upload. With two uploads of the same name one entry goes per finished upload, and which one
    // does not matter.
    if (shown) {
        m_uploading.removeOne(file.name);
        Q_EMIT uploadingChanged();
    }
    if (!m_chat.isOpen())
        co_return QString();
    if (!uploaded)
        co_return notice;
    // The outcome of the dispatch is not turned into a notice: from here on the message belongs to
    // the outbox.
    auto sending = m_outbox.dispatch(content(*uploaded), std::move(contentType));
    co_await sending;
    co_return QString();
}

// Handles the picker's exception itself instead of using pickedOrNone(), because an unreadable
// picture needs a notice while other picker failures are only logged.
QCoro::Task<QString> ImChatUploads::sendPickedImage(ImImageSource source)
{
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        co_return QString();
    const auto self = navigation::ownerGuard(this);
    // The prepared picture lives in a folder of its own until it has been uploaded.
    const auto folder = std::make_shared<QTemporaryDir>();
    std::optional<platform::SelectedFile> picked;
    try {
        auto picking = imPickImage(m_chat.container().read(platform::fileSelectionPluginProvider), source, *folder);
        picked = co_await picking;
    } catch (const platform::PlatformException &error) {
        logPickerFailure(error);
        co_return error.code() == QLatin1String("unreadable-image") ? QStringLiteral("无法读取所选图片") : QString();
    }
    if (!self || !m_chat.isOpen() || !picked)
        co_return QString();
    auto sending = uploadAndSend(*picked, QStringLiteral("image"),
                                 [](const ImAttachmentUploadResult &result) { return imImageContentJson(result.url); },
                                 kImageFailed);
    // Waiting here, rather than handing the task on, keeps `folder` alive in this coroutine; its
    // destructor deletes the prepared picture, which the upload still reads.
    co_return co_await sending;
}

QCoro::Task<QString> ImChatUploads::sendPickedVideo()
{
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        co_return QString();
    const auto self = navigation::ownerGuard(this);
    auto picking = pickedOrNone(imPickVideo(m_chat.container().read(platform::fileSelectionPluginProvider)));
    const std::optional<platform::SelectedFile> picked = co_await picking;
    if (!self || !m_chat.isOpen() || !picked)
        co_return QString();
    auto sending = uploadAndSend(*picked, QStringLiteral("video"),
                                 [](const ImAttachmentUploadResult &result) { return imVideoContentJson(result.url); },
                                 QStringLiteral("视频上传或发送失败"));
    co_return co_await sending;
}

// Unlike the picture and video paths, this one refuses an entry without a local path, as there
// would be nothing to read for the upload.
QCoro::Task<QString> ImChatUploads::sendPickedFile()
{
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        co_return QString();
    const auto self = navigation::ownerGuard(this);
    auto picking = pickedOrNone(imPickFile(m_chat.container().read(platform::fileSelectionPluginProvider)));
    const std::optional<platform::SelectedFile> picked = co_await picking;
    if (!self || !m_chat.isOpen() || !picked)
        co_return QString();
    if (picked->path.isEmpty())
        co_return QStringLiteral("无法读取该文件路径");
    // The content carries both the service's name and the picked one. If the picker gave none, the
    // path supplies it: "/tmp/a.pdf" gives "a.pdf".
    const QString pickedName = picked->name.isEmpty() ? QFileInfo(picked->path).fileName() : picked->name;
    auto sending = uploadAndSend(*picked, QStringLiteral("file"),
                                 [pickedName](const ImAttachmentUploadResult &result) {
                                     return imFileContentJson(result.url, result.name, pickedName);
                                 },
                                 QStringLiteral("文件上传或发送失败"));
    co_return co_await sending;
}

// Leaves the file in place: the voice hold that calls it removes the recording once this has
// completed, so the path must stay valid until then.
QCoro::Task<QString> ImChatUploads::sendVoiceRecording(QString path, double seconds)
{
    if (!m_chat.hasConversation() || !m_chat.isOpen() || path.isEmpty())
        co_return QString();
    auto sending = uploadAndSend({path, QFileInfo(path).fileName()}, QStringLiteral("audio"),
                                 [seconds](const ImAttachmentUploadResult &result) {
                                     return imAudioContentJson(result.url, seconds);
                                 },
                                 QStringLiteral("语音上传或发送失败"));
    co_return co_await sending;
}

void ImChatUploads::sendDemoLocation()
{
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        return;
    async::fireAndForget(m_outbox.dispatch(imLocationContentJson(kDemoLocationLat, kDemoLocationLng,
                                                                  QString::fromUtf16(kDemoLocationLabel)),
                                            QStringLiteral("location")),
                         "im_chat");
}

// The notice also appears when the friends have not loaded or failed to load, because the list is
// empty then too.
ImContactCardChoice ImChatUploads::contactCardChoice() const
{
    ImContactCardChoice choice;
    // The list as it is now: the screen follows the friends, so it has normally loaded.
    const auto friendsValue = m_chat.container().read(imFriendsProvider);
    // The pointer refers into `friendsValue`, which therefore stays a named local while the list
    // is copied.
    if (const QList<ImFriend> *friends = friendsValue.valueOrNull())
        choice.friends = *friends;
    if (choice.friends.isEmpty())
        choice.notice = QStringLiteral("暂无好友可分享，请先在通讯录添加好友");
    return choice;
}

// Does not wait for the dispatch, so the caller gets no result; progress and failure show through
// the outbox.
void ImChatUploads::sendContactCard(const ImFriend &friendRecord)
{
    if (!m_chat.hasConversation() || !m_chat.isOpen())
        return;
    async::fireAndForget(m_outbox.dispatch(imContactCardJsonFromFriend(friendRecord), QStringLiteral("contact_card")),
                         "im_chat");
}

} // namespace velmora::im
