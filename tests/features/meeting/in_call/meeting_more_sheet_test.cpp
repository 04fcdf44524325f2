// The More sheet and the cloud recordings: the items each viewer gets, the recording's start and stop
// texts, and the recording history with its retry, its rows and downloads saved whole into the
// downloads folder.

#include "meeting_sheets_suite.h"

#include "features/meeting/application/meeting_recording_download.h"
#include "features/meeting/in_call/more/meeting_more_sheet.h"
#include "features/meeting/in_call/more/meeting_recordings_sheet.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/styled_label.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

// Each test opens a sheet through its real entry function, clicks widgets found by object name,
// and judges the result by the notices, the number of open sheets and the files on disk. The
// fixture adds a downloads folder of its own to the suite, so a saved file can be counted and
// compared byte for byte.
class MeetingMoreSheetTest : public MeetingSheetsSuite
{
protected:
    void SetUp() override
    {
        // The suite is set up first, because the next line changes a provider in the container
        // that it supplies.
        MeetingSheetsSuite::SetUp();
        container().set(mt::meetingDownloadsFolderProvider, downloads.path());
    }
    void openMore(mt::MeetingMoreSheetArgs args)
    {
        // The sheet's task is started without being awaited, so the test can go on to click in the
        // sheet while it is open.
        async::fireAndForget(mt::showMeetingMoreLiveSheet(&root, container(), std::move(args)), "test");
        find(u"meetingMoreSheet"_s);
    }
    // Returns the tiles' names in child order, so comparing them with a list checks the order as
    // well as the presence of each item. Only kit::Tile widgets are asked for: a widget of another
    // type is left out even when its name matches. A sheet must be open, since the top content is
    // used without a null check.
    QStringList items()
    {
        QStringList names;
        for (QWidget *tile : host->topContent()->findChildren<kit::Tile *>(QRegularExpression(u"^meetingMore"_s)))
            names.append(tile->objectName());
        return names;
    }
    // Returns only after the listing has ended, so callers can read rows() or failure() at once.
    // The check is an EXPECT because an ASSERT cannot return from a function with a result; after
    // a failed lookup the caller therefore still receives a null list.
    mt::MeetingHostRecordingsList *openRecordings(qint64 roomId)
    {
        async::fireAndForget(mt::showMeetingHostRecordingsSheet(&root, container(), roomId), "test");
        auto *list = find<mt::MeetingHostRecordingsList>(u"meetingRecordingsList"_s);
        EXPECT_TRUE(list && eventually([&] { return !list->listing(); }));
        return list;
    }
    // A file that cannot be opened gives the same empty array as an empty file, so a comparison
    // with non-empty bytes also fails when the file is missing.
    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The folder is deleted with its contents when the fixture goes, and each test has its own
    // fixture, so no test sees another's downloads.
    QTemporaryDir downloads;
};

// The lists are compared whole, so an extra item fails as surely as a missing one. Being host adds
// lowering all hands and recording, while being creator adds the recording history; the last two
// rows set one flag each to keep these rights apart.
TEST_F(MeetingMoreSheetTest, EachViewerGetsTheItemsOfTheirRights)
{
    const struct
    {
        const char *name;
        bool host;
        bool creator;
        bool video;
        QStringList items;
    } cases[] = {
        {"guest, audio room", false, false, false, {u"meetingMoreRaiseHand"_s, u"meetingMoreLowerHand"_s, u"meetingMoreChat"_s}},
        {"guest, video room", false, false, true,
         {u"meetingMoreRaiseHand"_s, u"meetingMoreLowerHand"_s, u"meetingMoreChat"_s, u"meetingMoreLayout"_s}},
        {"host who did not create it", true, false, false,
         {u"meetingMoreRaiseHand"_s, u"meetingMoreLowerHand"_s, u"meetingMoreLowerAllHands"_s, u"meetingMoreChat"_s,
          u"meetingMoreRecording"_s}},
        {"creator no longer host", false, true, false,
         {u"meetingMoreRaiseHand"_s, u"meetingMoreLowerHand"_s, u"meetingMoreChat"_s, u"meetingMoreRecordings"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mt::MeetingMoreSheetArgs args{.roomId = 1, .viewerIsHost = c.host, .viewerIsCreator = c.creator};
        // A video room is expressed only by giving the sheet a layout callback. The two guest rows
        // differ in nothing else, so the layout item must come from it.
        if (c.video)
            args.onLayout = [] {};
        openMore(args);
        EXPECT_EQ(items(), c.items);
        click(find(u"meetingMoreClose"_s));
        // The next round opens another sheet under the same object names, so this one has to be
        // gone before anything is looked up again.
        ASSERT_TRUE(eventually([&] { return host->count() == 0; }));
    }

    int chats = 0;
    openMore({.roomId = 1, .onOpenChat = [&chats] { ++chats; }});
    click(find(u"meetingMoreChat"_s));
    // Both conditions are awaited together: choosing the chat must call the callback once and also
    // close the sheet.
    EXPECT_TRUE(eventually([&] { return chats == 1 && host->count() == 0; }));
}

// The host's sheet on the phone-sized window shows the recording item's subtitle whole, in both languages.
TEST_F(MeetingMoreSheetTest, TheRecordingItemShowsItsSubtitleWhole)
{
    // The host's rectangle is set by hand after the resize, so that the sheet is laid out for the
    // narrow window.
    root.resize(414, 736);
    host->setGeometry(root.rect());
    for (const char *locale : {"zh-CN", "en-US"}) {
        SCOPED_TRACE(locale);
        language.use(locale);
        openMore({.roomId = 1, .viewerIsHost = true, .viewerIsCreator = true, .onLayout = [] {}});
        ASSERT_TRUE(runQueuedTurns()); // laid out
        auto *subtitle = find(u"meetingMoreRecording"_s)->findChild<design::StyledLabel *>(u"tileSubtitle"_s);
        ASSERT_NE(subtitle, nullptr);
        // heightForWidth gives the height the wrapped text needs at the label's present width. If
        // two lines need 32 pixels and the label got 16, the second line would be cut and this
        // fails.
        EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << subtitle->text().toStdString();
        QWidget *tile = find(u"meetingMoreRecording"_s);
        // bottom() is top + height - 1 in the parent's coordinates: a label at y 30 with height 20
        // ends at 49, and the tile must be at least that tall.
        EXPECT_GE(tile->height(), subtitle->geometry().bottom());
        QWidget *sheet = host->topContent();
        EXPECT_TRUE(sheet->rect().contains(QRect(tile->mapTo(sheet, QPoint(0, 0)), tile->size())));
        click(find(u"meetingMoreClose"_s));
        ASSERT_TRUE(eventually([&] { return host->count() == 0; }));
    }
}

// The sheet picks start or stop from the recordingActive argument it is opened with, not by asking
// the service. That is why each opening below states it, and why the last one can ask for a stop
// while nothing is being recorded.
TEST_F(MeetingMoreSheetTest, HandsAndTheRecordingReportByNotice)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    openMore({.roomId = room.id, .viewerIsHost = true});
    click(find(u"meetingMoreRaiseHand"_s));
    ASSERT_TRUE(noticeShown(u"Hand raised"_s));
    EXPECT_EQ(host->count(), 0);
    openMore({.roomId = room.id, .viewerIsHost = true});
    click(find(u"meetingMoreRecording"_s));
    ASSERT_TRUE(noticeShown(u"Recording started (SFU writes tracks)"_s));
    // The room is read again through the repository, so the notice is not the only proof that the
    // recording began.
    EXPECT_TRUE(testing::waitFor(repositoryOf(kAlice).getRoom(room.id)).recordingActive);

    openMore({.roomId = room.id, .viewerIsHost = true, .recordingActive = true});
    click(find(u"meetingMoreRecording"_s));
    // The notice is the stop text, a line break and further text ending in the archive's name. The
    // emptiness check comes first because last() must not be called on an empty list.
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty() && notices.last().startsWith(u"Recording stopped\n"_s); }));
    EXPECT_TRUE(notices.last().endsWith(u".zip"_s)) << notices.last().toStdString();

    // A stop whose answer names no file.
    ServiceRule bare;
    bare.path = u"/meeting/rooms/%1/host/recording/stop"_s.arg(room.id);
    bare.method = "POST";
    bare.status = 200;
    bare.body = QJsonObject{{"recording", QJsonObject{}}};
    // The rule answers one request only, so the stop after it reaches the service's own handling.
    bare.times = 1;
    testing::waitFor(service->addRule(bare));
    openMore({.roomId = room.id, .viewerIsHost = true, .recordingActive = true});
    click(find(u"meetingMoreRecording"_s));
    // The whole text is compared: without a file name there must be no trailing line break. The
    // previous stop's notice has one, so it cannot satisfy this wait.
    ASSERT_TRUE(eventually([&] { return notices.last() == u"Recording stopped"_s; }));

    // A stop that the service refuses shows the service's message.
    openMore({.roomId = room.id, .viewerIsHost = true, .recordingActive = true});
    click(find(u"meetingMoreRecording"_s));
    ASSERT_TRUE(eventually([&] { return notices.last() == u"no recording active"_s; })) << notices.last().toStdString();
}

TEST_F(MeetingMoreSheetTest, TheHistoryRetriesAndSavesWholeArchives)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    const mt::MeetingRepository meetings = repositoryOf(kAlice);
    const QString listPath = u"/meeting/rooms/%1/host/recordings"_s.arg(room.id);

    // Empty, with a retry.
    mt::MeetingHostRecordingsList *list = openRecordings(room.id);
    EXPECT_NE(list->findChild<QWidget *>(u"meetingRecordingsEmpty"_s), nullptr);
    host->closeTop();
    ASSERT_TRUE(eventually([&] { return host->count() == 0; }));

    // Start, stop and start again leave two recordings, one finished and one running, so a single
    // listing shows a row with a download and a row without.
    testing::waitFor(meetings.hostStartMeetingRecording(room.id));
    testing::waitFor(meetings.hostStopMeetingRecording(room.id));
    testing::waitFor(meetings.hostStartMeetingRecording(room.id)); // still recording: no download
    ServiceRule failing;
    failing.path = listPath;
    failing.method = "GET";
    failing.status = 500;
    // Only the first listing fails; the retry click then gets the real rows.
    failing.times = 1;
    testing::waitFor(service->addRule(failing));
    list = openRecordings(room.id);
    ASSERT_TRUE(list->failure());
    EXPECT_EQ(*list->failure(), u"The service answered 500"_s) << "a refusal without the service's message";
    EXPECT_NE(list->findChild<QWidget *>(u"meetingRecordingsFailed"_s), nullptr);
    click(list->findChild<QWidget *>(u"meetingRecordingsRetry"_s));
    ASSERT_TRUE(eventually([&] { return list->rows().size() == 2; }));
    // The newest recording comes first, so row 0 is the one still running and row 1 the finished
    // one.
    const qint64 running = list->rows()[0].id;
    const qint64 done = list->rows()[1].id;
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingRecordingDownload:%1"_s.arg(running)), nullptr);

    // The name joins the room and recording ids: room 3 and recording 5 give meeting_3_5.zip.
    const QString target = QDir(downloads.path()).filePath(u"meeting_%1_%2.zip"_s.arg(room.id).arg(done));
    click(find(u"meetingRecordingDownload:%1"_s.arg(done)));
    ASSERT_TRUE(noticeShown(u"Recording file saved"_s));
    const QByteArray archive = fileBytes(target);
    // These four bytes open the first entry of a ZIP file, so an error text saved under the
    // archive's name would not pass.
    EXPECT_TRUE(archive.startsWith("PK\x03\x04"));

    // A failed download leaves the file that is there; a good one replaces it.
    const QString filePath = u"%1/%2/file"_s.arg(listPath).arg(done);
    // The saved archive is overwritten with known other bytes, so the checks below can tell a file
    // left alone from one written again.
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    ServiceRule broken;
    broken.path = filePath;
    broken.method = "GET";
    broken.status = 500;
    broken.times = 1;
    testing::waitFor(service->addRule(broken));
    // Notices are cleared before each click, so that the wait cannot be met by an earlier
    // download's notice.
    notices.clear();
    click(find(u"meetingRecordingDownload:%1"_s.arg(done)));
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices[0], u"Download failed: The service answered 500"_s);
    EXPECT_EQ(fileBytes(target), QByteArray("earlier"));
    ServiceRule empty;
    empty.path = filePath;
    empty.method = "GET";
    // A successful status with no bytes still counts as a failed download: the notice carries no
    // reason and the earlier file stays.
    empty.status = 200;
    empty.bodyText = QString();
    empty.contentType = u"application/zip"_s;
    empty.times = 1;
    testing::waitFor(service->addRule(empty));
    notices.clear();
    click(find(u"meetingRecordingDownload:%1"_s.arg(done)));
    ASSERT_TRUE(eventually([&] { return notices == QStringList{u"Download failed"_s}; })) << notices.join(u"|"_s).toStdString();
    EXPECT_EQ(fileBytes(target), QByteArray("earlier"));
    notices.clear();
    click(find(u"meetingRecordingDownload:%1"_s.arg(done)));
    ASSERT_TRUE(noticeShown(u"Recording file saved"_s));
    EXPECT_EQ(fileBytes(target), archive);
    // After two good and two failed downloads there is one visible file, so no numbered copy or
    // partial file was left beside it.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 1);

    // Without a downloads folder nothing is written.
    container().set(mt::meetingDownloadsFolderProvider, QString());
    notices.clear();
    // The folder is taken away while the sheet is already open, so this click shows that it is
    // looked up for each download and not once at opening.
    click(find(u"meetingRecordingDownload:%1"_s.arg(done)));
    ASSERT_TRUE(eventually([&] { return notices == QStringList{u"Download failed: no downloads folder"_s}; }))
        << notices.join(u"|"_s).toStdString();
}

// A download still under way when its sheet closes stops there: nothing is saved, even once the archive
// would have arrived.
TEST_F(MeetingMoreSheetTest, ClosingTheHistoryStopsADownloadWithoutSaving)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    const mt::MeetingRepository meetings = repositoryOf(kAlice);
    testing::waitFor(meetings.hostStartMeetingRecording(room.id));
    testing::waitFor(meetings.hostStopMeetingRecording(room.id));
    mt::MeetingHostRecordingsList *list = openRecordings(room.id);
    ASSERT_EQ(list->rows().size(), 1);
    const qint64 recording = list->rows()[0].id;
    const QString filePath = u"/meeting/rooms/%1/host/recordings/%2/file"_s.arg(room.id).arg(recording);
    ServiceRule slow; // the sheet's download, then a probe sent after the sheet closed
    slow.path = filePath;
    slow.method = "GET";
    slow.delay = std::chrono::milliseconds(400);
    // Both requests must be held. If the sheet's is asked at 0 ms and the probe at 50 ms, they are
    // due at 400 and 450 ms, so the probe's answer marks a time when the first would have arrived.
    slow.times = 2;
    testing::waitFor(service->addRule(slow));

    click(find(u"meetingRecordingDownload:%1"_s.arg(recording)));
    // The sheet is closed only after the service has received the request; otherwise the test
    // could pass without a download under way.
    ASSERT_TRUE(eventually([&] { return sent("GET", filePath).size() == 1; }));
    host->closeTop();
    ASSERT_TRUE(eventually([&] { return host->count() == 0; }));
    // The probe, asked later and held as long, answers after the sheet's download would have.
    QTemporaryDir elsewhere;
    // The probe writes to another folder, so the downloads folder can still be expected to be
    // empty.
    EXPECT_GT(testing::waitFor(meetings.hostDownloadMeetingRecordingZip(room.id, recording, elsewhere.filePath(u"probe.zip"_s))), 0);
    ASSERT_TRUE(runQueuedTurns()); // and what that answer would have led to has run
    // Hidden files are listed too, so a partial file under a dot name would also be found.
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u"|"_s).toStdString();
}

TEST(MeetingRecordingStartTextTest, TheEpochInLocalTime)
{
    // The expected text is built with the same local zone, so the test holds on any machine: one
    // hour ahead of UTC, second 0 reads 01:00:00.000.
    EXPECT_EQ(mt::meetingRecordingStartText(0),
              QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s));
    // Only the shape is checked, as the hour depends on the zone. The input is in whole seconds,
    // so the milliseconds are always .000.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.000$"_s)
                    .match(mt::meetingRecordingStartText(1741079107))
                    .hasMatch());
}

} // namespace
} // namespace velmora::testing
