// Taps on a conversation's media rows in the whole client: a voice message plays through the audio
// playback service and its tile follows, a picture opens full screen, a video in its dialog and a file in
// its actions sheet.

#include "im_chat_fixture.h"

#include "features/im/chat/im_chat_page.h"
#include "features/im/screens/im_fullscreen_image_viewer.h"
#include "features/im/screens/im_video_playback_dialog.h"
#include "features/im/widgets/im_audio_message_tile.h"
#include "features/im/widgets/im_chat_list_view.h"
#include "features/im/widgets/im_message_row.h"

#include "core/platform/platform_providers.h"
#include "design_system/components/virtual_list_view.h"

#include <QJsonDocument>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

// Players that record what they play; nothing is heard.
class RecordingPlayback : public platform::AudioPlaybackPlugin
{
public:
    // Its answers are fixed: it claims to be playing, 3000 ms long and at position 0, whatever was
    // called before. Only playBytes() leaves a trace.
    class Player : public platform::AudioPlayer
    {
    public:
        // Keeps a reference to the plugin's list, so the plugin must outlive each player it
        // creates.
        explicit Player(QStringList &played) : m_played(played) {}
        // The callbacks are dropped, so this player never announces progress or an end. Its state
        // can be learned only through the getters below.
        void setCallbacks(Callbacks) override {}
        QCoro::Task<void> playAsset(QString) override { co_return; }
        QCoro::Task<void> playBytes(QByteArray bytes, QString mimeType) override
        {
            // Type and bytes go into one string, so a single comparison checks both: "audio/wav"
            // and "wav-bytes" become "audio/wav wav-bytes".
            m_played.append(mimeType + u' ' + QString::fromUtf8(bytes));
            co_return;
        }
        QCoro::Task<void> pause() override { co_return; }
        QCoro::Task<void> resume() override { co_return; }
        QCoro::Task<void> stop() override { co_return; }
        platform::AudioPlayerState state() const override { return platform::AudioPlayerState::playing; }
        // Deliberately unlike the 2 s in the test message, so the tile's label tells which source
        // it used: 3000 - 0 ms gives 3″.
        std::optional<qint64> durationMs() const override { return 3000; }
        qint64 positionMs() const override { return 0; }

    private:
        QStringList &m_played;
    };
    // The caller owns the player, but all players write to the same list, so a test need not know
    // which one was used.
    std::unique_ptr<platform::AudioPlayer> createPlayer() override { return std::make_unique<Player>(played); }
    void playSystemAlertSound() override {}

    QStringList played;
};

class ImChatMediaTapsTest : public vt::ImChatFixture
{
protected:
    // Used in place of start(), which still adds the access token to these options and waits for
    // the home route.
    vt::ScreensHarness &startWithMedia()
    {
        vt::ScreensOptions options;
        // The overrides travel in the options because start() does not return until the client is
        // running; set afterwards, they could come too late for code that has already read the
        // providers.
        options.configure = [this](state::ProviderContainer &container) {
            container.overrideWith(platform::audioPlaybackPluginProvider,
                                   state::Provider<platform::AudioPlaybackPlugin *>(
                                       [this](state::Ref) -> platform::AudioPlaybackPlugin * { return &playback; }));
            // A null plugin stands for a platform without video playback, which takes the video
            // dialog to its failed stage.
            container.overrideWith(platform::videoPlaybackPluginProvider,
                                   state::Provider<platform::VideoPlaybackPlugin *>(
                                       [](state::Ref) -> platform::VideoPlaybackPlugin * { return nullptr; }));
        };
        return start(std::move(options));
    }

    // Media messages carry their payload as a JSON string in the content, so the object is
    // flattened to compact text.
    static QString json(const QJsonObject &object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

    // Taps the body of the newest row of `body` kind, once it is built.
    void tapNewest(ImChatPage *page, ImBubbleBodyKind body)
    {
        const QList<ImChatRow> &rows = page->messageList()->rows();
        // There is no break: rows run from oldest to newest, so the last match wins. With pictures
        // at 1 and 4 the index ends as 4. The kind is checked as well, since rows that are not
        // messages also have a body value.
        int index = -1;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].body == body && rows[i].kind == ImChatRowKind::message)
                index = i;
        }
        ASSERT_GE(index, 0);
        // The list is virtual and has widgets only for rows near the viewport. Going to the end
        // gets the newest rows built; until then rowWidget() gives null, which the wait below
        // allows for.
        page->messageList()->list()->jumpToEnd();
        QWidget *row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (row = page->messageList()->rowWidget(index)) != nullptr; }, 3000));
        QWidget *tile = qobject_cast<ImMessageRow *>(row)->body();
        const QPoint centre = tile->rect().center();
        // The events go straight to the body widget and not through the window, so nothing lying
        // over it can take the tap. On release the left button is the cause but no longer held,
        // hence the empty button set.
        QMouseEvent press(QEvent::MouseButtonPress, centre, tile->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, centre, tile->mapToGlobal(centre), Qt::LeftButton, {}, {});
        QApplication::sendEvent(tile, &press);
        QApplication::sendEvent(tile, &release);
    }

    // Handed to the client as a raw pointer; it lives until after TearDown() has destroyed the
    // client.
    RecordingPlayback playback;
};

TEST_F(ImChatMediaTapsTest, AVoiceMessagePlaysAndItsTileShowsThePlayersLength)
{
    // The rule is added before the client starts, so it already answers when the tap fetches the
    // sound.
    vt::waitFor(service->addRule([] {
        vt::ServiceRule rule;
        rule.path = u"/media/im/v1.wav"_s;
        rule.method = "GET";
        rule.status = 200;
        rule.bodyText = u"wav-bytes"_s;
        // Not an audio type, so the "audio/wav" expected below cannot have been copied from this
        // header.
        rule.contentType = u"application/octet-stream"_s;
        return rule;
    }()));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat,
                                         json({{"url", "/media/im/v1.wav"}, {"durationSec", 2}}), u"audio"_s));
    startWithMedia();
    auto *page = open<ImChatPage>(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // tapNewest() looks for its row once and fails if it is absent, so the row has to be loaded
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto &rows = page->messageList()->rows();
        return std::any_of(rows.begin(), rows.end(), [](const ImChatRow &row) { return row.body == ImBubbleBodyKind::audio; });
    }, 5000));
    tapNewest(page, ImBubbleBodyKind::audio);
    // The bytes have to be fetched before they can be played, so playback does not follow the tap
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playback.played.isEmpty(); }, 5000));
    EXPECT_EQ(playback.played, QStringList{u"audio/wav wav-bytes"_s});

    // The tile shows what the player reported: 3 s left, not the payload's 2.
    ImAudioMessageTile *tile = nullptr;
    // Hidden tiles are skipped, as their labels say nothing about the row that was tapped.
    for (auto *candidate : page->findChildren<ImAudioMessageTile *>()) {
        if (candidate->isVisible())
            tile = candidate;
    }
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile->label() == u"3″"_s; }, 3000)) << tile->label().toStdString();
}

TEST_F(ImChatMediaTapsTest, APictureAVideoAndAFileOpenTheirViews)
{
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, json({{"url", "/media/im/clip.mp4"}}), u"video"_s));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat,
                                         json({{"url", "/media/im/q3.pdf"}, {"name", "q3.pdf"}}), u"file"_s));
    vt::ScreensHarness &h = startWithMedia();
    auto *page = open<ImChatPage>(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // The file was sent last, so its row is the one to wait for: the video sent before it comes
    // earlier in the conversation.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto &rows = page->messageList()->rows();
        return std::any_of(rows.begin(), rows.end(), [](const ImChatRow &row) { return row.body == ImBubbleBodyKind::file; });
    }, 5000));
    design::ModalHost *modals = h.app()->modalHost();

    // The seeded conversation holds a picture.
    tapNewest(page, ImBubbleBodyKind::image);
    // qobject_cast gives null for a null pointer too, so the check also holds while no modal is
    // open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ImFullscreenImageViewer *>(topModal()) != nullptr; }, 3000));
    // Each view is closed before the next tap, because the checks look only at the top modal.
    modals->closeTop();

    tapNewest(page, ImBubbleBodyKind::video);
    ImVideoPlaybackDialog *dialog = nullptr;
    // The predicate also stores the dialog, so its stage can be polled after the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = qobject_cast<ImVideoPlaybackDialog *>(topModal())) != nullptr; }, 3000));
    // No video player in this build of the test: the dialog says so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == ImVideoPlaybackDialog::Stage::failed; }, 3000));
    modals->closeTop();

    tapNewest(page, ImBubbleBodyKind::file);
    // sheetTitles() waits for a modal itself but accepts whichever is on top, so the video dialog
    // had to be closed first.
    EXPECT_EQ(sheetTitles(), (QStringList{u"复制链接"_s, u"在浏览器中打开"_s, u"保存到本机"_s}));
    modals->closeTop();
}

} // namespace
} // namespace velmora::im
