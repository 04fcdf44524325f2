// The chat session's composer tools without widgets, against the local test service with fake
// pickers, a fake recorder and a manual clock: what the attachment senders upload and send, hold-to-talk
// (arming, the minimum, the length, the recording file), and the call start sequences.

#include "composer_tools_fixture.h"

#include "features/im/chat/im_chat_media_pickers.h"
#include "features/im/chat/im_chat_outbox.h"
#include "features/im/chat/im_chat_voice_hold.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/platform_providers.h"
#include "features/im/application/im_state_test_context.h"
#include "support/fake_chat_media.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_chat_attachments_test {
namespace {

using ImChatAttachmentsTest = vt::ImChatComposerToolsSuite;

// --- Attachments ---------------------------------------------------------------------------------

TEST_F(ImChatAttachmentsTest, EachMediaSenderUploadsAMultipartFormAndSendsExactlyItsContent)
{
    // An opaque picture saved as PNG. The image sender still uploads it under the name photo.jpg,
    // so the test also shows that a picked picture is re-encoded before the upload.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = folder.filePath(u"photo.png"_s);
    ASSERT_TRUE(picture.save(photo));
    const QString clip = writeFile(u"clip.mp4"_s, "not really a video");
    const QString report = writeFile(u"季度报告.pdf"_s, "%PDF-1.4");

    // One row per sender: the file the fake picker hands out, the sender to run, and what must
    // then appear in the upload form and in the sent message.
    struct Case
    {
        const char *name;
        QString path;
        // Takes the session as an argument because the table is built before the chat is opened.
        std::function<QCoro::Task<QString>(ImChatSession &)> send;
        QString type;
        QString content; // a pattern of the whole content
        QString uploadedName; // the file name the form carried
    };
    // The content patterns are regular expressions, hence the escaped braces and dots. The file
    // sender alone puts a "name" beside the "url"; image and video contents hold just the address.
    const QList<Case> cases = {
        {"image", photo, [](ImChatSession &s) { return s.uploads()->sendPickedImage(ImImageSource::gallery); }, u"image"_s, uR"(\{"url":"http://[^"]+/media/im/\d+\.jpg"\})"_s, u"photo.jpg"_s},
        {"video", clip, [](ImChatSession &s) { return s.uploads()->sendPickedVideo(); }, u"video"_s, uR"(\{"url":"http://[^"]+/media/im/\d+\.mp4"\})"_s, u"clip.mp4"_s},
        {"file", report, [](ImChatSession &s) { return s.uploads()->sendPickedFile(); }, u"file"_s, uR"(\{"url":"http://[^"]+/media/im/\d+\.pdf","name":"季度报告\.pdf"\})"_s, u"季度报告.pdf"_s},
    };
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both counts of 1 below are meant for the current row, so the requests recorded by the
        // row before must go first.
        vt::waitFor(service->clearRequests());
        picker.pick(c.path);
        EXPECT_EQ(vt::waitFor(c.send(chat)), QString());

        const QList<vt::RecordedRequest> uploads = requestsTo(u"/im/attachments"_s, "POST");
        ASSERT_EQ(uploads.size(), 1);
        EXPECT_TRUE(uploads.first().header("content-type").value_or(QByteArray()).startsWith("multipart/form-data; boundary="));
        // The file name must stand in the part header as plain UTF-8 bytes. The row with the
        // Chinese name would fail if it were percent-encoded or replaced.
        EXPECT_TRUE(uploads.first().body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"" + c.uploadedName.toUtf8() + "\""))
            << uploads.first().body.left(300).toStdString();

        const QList<std::pair<QString, QString>> sent = sentMessages();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().first, c.type);
        // The anchors make the pattern cover the whole content, so an additional key in the JSON
        // fails the row.
        EXPECT_TRUE(QRegularExpression(u"^"_s + c.content + u"$"_s).match(sent.first().second).hasMatch())
            << sent.first().second.toStdString();
    }
}

// The rule answers the upload with a name of two spaces. The sender must take that as no name and
// fall back to the name of the picked file, while keeping the address from the answer.
TEST_F(ImChatAttachmentsTest, AFileWhoseUploadHasNoNameCarriesThePickedName)
{
    vt::ServiceRule nameless;
    nameless.path = u"/im/attachments"_s;
    nameless.method = "POST";
    nameless.status = 200;
    nameless.body = QJsonObject{{"url", "http://127.0.0.1/media/im/9.pdf"}, {"name", "  "}};
    vt::waitFor(service->addRule(nameless));
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    picker.pick(writeFile(u"合同.pdf"_s, "%PDF"));
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedFile()), QString());
    const QList<std::pair<QString, QString>> sent = sentMessages();
    ASSERT_EQ(sent.size(), 1);
    // Compared as text and not as parsed JSON, so the order of the keys, url before name, is part
    // of the expectation.
    EXPECT_EQ(sent.first().second, u"{\"url\":\"http://127.0.0.1/media/im/9.pdf\",\"name\":\"合同.pdf\"}"_s);
}

// The source is twice the longest allowed side: 4096 x 1024 is halved to 2048 x 512, which keeps
// the proportions. Its left half is blue and its right half transparent, so both the scaling and
// the flattening onto white can be seen in one picture.
TEST_F(ImChatAttachmentsTest, ImagesAreReencodedToAtMost2048PixelsAtQuality82WithoutTransparency)
{
    QImage wide(4096, 1024, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement. It has to be finished before the
    // picture is saved below.
    QPainter(&wide).fillRect(QRect(0, 0, 2048, 1024), Qt::blue);
    const QString path = folder.filePath(u"全景.png"_s);
    ASSERT_TRUE(wide.save(path));
    // The folder passed for the prepared files. It is removed with this object, so it must outlive
    // the reads of the prepared path further down.
    QTemporaryDir out;

    const platform::SelectedFile prepared = imPrepareChatImage(path, out);
    EXPECT_EQ(prepared.name, u"全景.jpg"_s);
    QImage written(prepared.path, "JPEG");
    EXPECT_EQ(written.size(), QSize(2048, 512));
    EXPECT_FALSE(written.hasAlphaChannel());
    // After halving, the blue half ends at x = 1024, so x = 1800 lies well inside the formerly
    // transparent half. Red is near 0 for blue and for black alike, and the bound of 240 leaves
    // room for JPEG loss on white.
    EXPECT_GT(qRed(written.pixel(1800, 256)), 240); // the transparent half is white
    // The same picture encoded at quality 82 gives the same bytes; at another quality it does not.
    QImage expected = wide.scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Repeats the preparation by hand: scale first, then draw onto an opaque white canvas. The
    // byte comparison below depends on the same scaling mode and the same pixels reaching the
    // encoder, so a change to either in the preparation must be made here as well.
    QImage flat(expected.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, expected);
    const auto encoded = [&flat](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        flat.save(&buffer, "JPEG", quality);
        return bytes;
    };
    QFile file(prepared.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, encoded(82));
    // Without this check the equality above would prove little, since it shows that the quality
    // setting does change the bytes of this picture.
    EXPECT_NE(bytes, encoded(90));

    // A small picture keeps its size.
    QImage small(300, 200, QImage::Format_RGB32);
    // Both sides are below 2048, so the limit must not turn into a target that enlarges the
    // picture.
    small.fill(Qt::green);
    ASSERT_TRUE(small.save(folder.filePath(u"small.png"_s)));
    EXPECT_EQ(QImage(imPrepareChatImage(folder.filePath(u"small.png"_s), out).path).size(), QSize(300, 200));
    // What is not a picture is refused as such.
    EXPECT_THROW(imPrepareChatImage(writeFile(u"fake.png"_s, "text"), out), platform::PlatformException);
}

// An attempt may end quietly with an empty string or with a text for the user. An empty string is
// also what a successful send returns, so the checks on uploads and messages are what prove that
// nothing went out.
TEST_F(ImChatAttachmentsTest, CancelledPickersUnusableFilesAndBadConversationIdsSendNothing)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    picker.picked.reset(); // cancelled
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedImage(ImImageSource::gallery)), QString());
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedVideo()), QString());
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedFile()), QString());
    // The desktop has no camera: the action ends without a message, before any dialog.
    const qsizetype dialogs = picker.titles.size();
    // A file is ready in the picker, so if a dialog did open it would deliver something. The quiet
    // end must therefore come from the camera source itself.
    picker.pick(writeFile(u"a.png"_s, "x"));
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedImage(ImImageSource::camera)), QString());
    EXPECT_EQ(picker.titles.size(), dialogs);
    // A picked file without a path.
    picker.picked = platform::SelectedFile{QString(), u"ghost.txt"_s};
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedFile()), u"无法读取该文件路径"_s);
    // A picture that cannot be read.
    picker.pick(writeFile(u"broken.png"_s, "not a picture"));
    // The suffix says PNG but the bytes are text, so the failure comes from decoding the picture
    // and is reported before an upload starts.
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedImage(ImImageSource::gallery)), u"无法读取所选图片"_s);
    // The requests have not been cleared since the test began, so these two checks cover every
    // attempt above.
    EXPECT_TRUE(requestsTo(u"/im/attachments"_s).isEmpty());
    EXPECT_TRUE(sentMessages().isEmpty());

    const qsizetype before = picker.titles.size();
    // One id that is not a number and two that are numbers but not positive: each kind must be
    // turned away.
    for (const QString &idText : {u"abc"_s, u"0"_s, u"-5"_s}) {
        SCOPED_TRACE(idText.toStdString());
        ImChatSession &bad = openChat(idText);
        // The picked file is valid, which leaves the conversation id as the sole reason for
        // sending nothing.
        picker.pick(writeFile(u"b.txt"_s, "x"));
        EXPECT_EQ(vt::waitFor(bad.uploads()->sendPickedFile()), QString());
        bad.uploads()->sendDemoLocation();
        // The location sender gives back nothing to wait for. Queued work gets its turn here,
        // otherwise the emptiness checks could pass merely because the send had not begun.
        ASSERT_TRUE(vt::runQueuedTurns());
        EXPECT_TRUE(bad.timeline()->outbox()->entries().isEmpty()); // a send shows its pending row at once
        EXPECT_EQ(picker.titles.size(), before); // no dialog opens for these ids
        EXPECT_TRUE(requestsTo(u"/im/attachments"_s).isEmpty());
        EXPECT_TRUE(sentMessages().isEmpty());
    }
}

TEST_F(ImChatAttachmentsTest, AFileOverTheServiceLimitIsRefusedBeforeAnythingIsSent)
{
    const QString big = folder.filePath(u"big.bin"_s);
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused. Resizing gives the file
    // its length without writing 20 MB of content from the test.
    ASSERT_TRUE(file.resize(ImRepository::kMaxAttachmentBytes + 1));
    file.close();
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    picker.pick(big);
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedFile()), u"文件过大：附件不能超过 20 MB"_s);
    EXPECT_TRUE(requestsTo(u"/im/attachments"_s).isEmpty());
    EXPECT_TRUE(sentMessages().isEmpty());
}

TEST_F(ImChatAttachmentsTest, AFailedUploadSaysSoAndAChatLeftDuringTheUploadSendsNothing)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    vt::ServiceRule failing;
    failing.path = u"/im/attachments"_s;
    failing.method = "POST";
    failing.status = 500;
    // Used up by the first upload, so the second one below meets the slow rule and not this
    // failure.
    failing.times = 1;
    vt::waitFor(service->addRule(failing));
    picker.pick(writeFile(u"clip.mp4"_s, "video"));
    EXPECT_EQ(vt::waitFor(chat.uploads()->sendPickedVideo()), u"视频上传或发送失败"_s);
    EXPECT_TRUE(sentMessages().isEmpty());

    // A large upload shows its progress while it runs; closing the chat meanwhile sends nothing.
    vt::ServiceRule slow;
    slow.path = u"/im/attachments"_s;
    slow.method = "POST";
    // Keeps the upload running long enough for the test to see its name and close the chat while
    // the answer is still outstanding.
    slow.delay = 400ms;
    slow.times = 1;
    vt::waitFor(service->addRule(slow));
    const QString large = folder.filePath(u"large.bin"_s);
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Exactly the threshold, so the expectation includes that a file of this very size already
    // shows its name while uploading.
    file.write(QByteArray(ImChatUploads::kShownUploadBytes, 'x'));
    file.close();
    picker.pick(large);
    // Held and not awaited, because the chat has to be closed while this task is still running. It
    // is waited for after the close so that it ends within the test.
    auto sending = chat.uploads()->sendPickedFile();
    ASSERT_TRUE(vt::eventually([&] { return chat.uploads()->uploadingName() == u"large.bin"_s; }));
    chat.close();
    EXPECT_EQ(vt::waitFor(std::move(sending)), QString());
    EXPECT_EQ(chat.uploads()->uploadingName(), QString());
    // The failed upload and the slow one both reached the service. The closed chat held back the
    // message, not the upload.
    EXPECT_EQ(requestsTo(u"/im/attachments"_s).size(), 2);
    EXPECT_TRUE(sentMessages().isEmpty());
}

TEST_F(ImChatAttachmentsTest, TheLocationAndContactCardsAreSentAsTheirFixedContents)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    chat.uploads()->sendDemoLocation();
    // The sender returns nothing to await, so the test polls the recorded messages.
    ASSERT_TRUE(vt::eventually([&] { return sentMessages().size() == 1; }));
    EXPECT_EQ(sentMessages().first(),
              std::pair(u"location"_s, u"{\"lat\":39.9042,\"lng\":116.4074,\"label\":\"示例位置（北京）\"}"_s));

    vt::waitFor(service->clearRequests());
    // The friends arrive asynchronously and the choice is empty until then, so the notice may be
    // checked only once the list is filled.
    ASSERT_TRUE(vt::eventually([&] { return !chat.uploads()->contactCardChoice().friends.isEmpty(); }));
    const ImContactCardChoice choice = chat.uploads()->contactCardChoice();
    EXPECT_EQ(choice.notice, QString());
    // The result is used without a check against the end, so Carol must be among the friends the
    // service returns. The reference points into `choice`, which is why that is kept as a local
    // and not read again.
    const ImFriend &carol = *std::find_if(choice.friends.cbegin(), choice.friends.cend(),
                                          [](const ImFriend &f) { return f.id == vt::kCarol.id; });
    chat.uploads()->sendContactCard(carol);
    ASSERT_TRUE(vt::eventually([&] { return sentMessages().size() == 1; }));
    const auto [type, content] = sentMessages().first();
    EXPECT_EQ(type, u"contact_card"_s);
    // The count fixes the size of the card and the prefix below fixes its first two keys with
    // their values. The other two keys are counted but not named.
    EXPECT_EQ(QJsonDocument::fromJson(content.toUtf8()).object().keys().size(), 4);
    EXPECT_TRUE(content.startsWith(u"{\"user_id\":1003,\"login_id\":\"carol\""_s)) << content.toStdString();
}

TEST_F(ImChatAttachmentsTest, WithoutFriendsTheContactCardCellSaysSo)
{
    // Set before the chat opens, so that the session sees the empty list from its start.
    container().overrideWith(imFriendsProvider, state::FutureProvider<QList<ImFriend>>([](state::Ref) -> QCoro::Task<QList<ImFriend>> {
        co_return QList<ImFriend>{};
    }));
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    // A list that has loaded empty is a different state from one still loading. Waiting for the
    // value makes sure that the notice belongs to the former.
    ASSERT_TRUE(vt::eventually([&] { return container().read(imFriendsProvider).hasValue(); }));
    EXPECT_EQ(chat.uploads()->contactCardChoice().notice, u"暂无好友可分享，请先在通讯录添加好友"_s);
}

} // namespace
} // namespace velmora::im::im_chat_attachments_test
