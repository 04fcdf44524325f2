// Permissions, URL opening, cloud platform core, file saving and file selection.

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/cloud_platform_core/cloud_platform_core_service.h"
#include "plugins/file_saving/file_saving_service.h"
#include "plugins/file_selection/file_selection_service.h"
#include "plugins/permissions/permissions_service.h"
#include "plugins/url_opening/url_opening_service.h"

#include "support/wait_for.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace velmora::plugins {
namespace {

using platform::PlatformException;

// Runs a task to its end from plain test code and hands back its result. The task is moved on
// because a QCoro task cannot be copied.
template<typename T>
T await(QCoro::Task<T> task)
{
    return velmora::testing::waitFor(std::move(task));
}

// Replaces the content of a file that is already there. A failed `ASSERT_TRUE` leaves only this
// helper, which is why it returns void; the destructor of `file` flushes and closes it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PermissionsServiceTest, GrantsEveryPermissionOnTheDesktop)
{
    PermissionsService service;
    // `status` is asked before `request`, so the grant must hold without a request having been
    // made.
    for (auto permission : {platform::Permission::camera, platform::Permission::microphone,
                            platform::Permission::photos, platform::Permission::storage,
                            platform::Permission::notification}) {
        EXPECT_EQ(await(service.status(permission)), platform::PermissionStatus::granted);
        EXPECT_EQ(await(service.request(permission)), platform::PermissionStatus::granted);
    }
}

// One row of the table below: the URL text, the answer expected from both `canOpen` and `open`,
// and the reason, which is not compared when the URL is opened.
struct UrlCase
{
    const char *url;
    bool opened;
    const char *reason; // logged reason when refused
};

// Collects the lines logged during a case, so that a refusal can be checked by its logged reason
// as well as by its result.
class UrlOpeningServiceTest : public ::testing::TestWithParam<UrlCase>
{
protected:
    void SetUp() override { log::setSink([this](const QString &line) { lines.append(line); }); }
    // The sink captures this fixture, so it has to be taken out before the fixture is destroyed.
    // The throttle is reset as well, so that lines of one case do not count against the next, as
    // several cases are refused for the same reason.
    void TearDown() override { log::setSink({}); log::resetThrottle(); }
    QStringList lines;
};

TEST_P(UrlOpeningServiceTest, OpensOnlyHttpAndHttpsAndLogsWhyOthersAreRefused)
{
    // The opener passed to the service takes the place of the system's: it records what it is
    // given and reports success, so no browser starts and a false result can only come from the
    // service's own checks.
    QList<QUrl> handedToSystem;
    UrlOpeningService service(nullptr, [&](const QUrl &url) {
        handedToSystem.append(url);
        return true;
    });
    const QUrl url(QString::fromUtf8(GetParam().url));
    // Both calls are made for a refused URL, yet exactly one log line is expected below for the
    // two together.
    EXPECT_EQ(await(service.canOpen(url)), GetParam().opened);
    EXPECT_EQ(await(service.open(url)), GetParam().opened);
    if (GetParam().opened) {
        // The URL is handed over once and unchanged, so `canOpen` must not have reached the
        // opener.
        EXPECT_EQ(handedToSystem, QList<QUrl>{url});
        EXPECT_TRUE(lines.isEmpty());
    } else {
        EXPECT_TRUE(handedToSystem.isEmpty());
        ASSERT_EQ(lines.size(), 1);
        // Only the beginning of the line is compared; whatever follows the reason is left open.
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[velmorax] [url_opening] refused reason=")
                                             + QString::fromUtf8(GetParam().reason)))
            << qPrintable(lines.first());
    }
}

INSTANTIATE_TEST_SUITE_P(Urls, UrlOpeningServiceTest,
                         ::testing::Values(UrlCase{"https://example.com/a?b=1", true, ""},
                                           UrlCase{"http://127.0.0.1:8080/", true, ""},
                                           UrlCase{"HTTPS://Example.com/", true, ""},
                                           UrlCase{"file:///etc/passwd", false, "schemeNotAllowed"},
                                           UrlCase{"javascript:alert(1)", false, "schemeNotAllowed"},
                                           UrlCase{"ftp://example.com/x", false, "schemeNotAllowed"},
                                           UrlCase{"velmora://open", false, "schemeNotAllowed"},
                                           UrlCase{"example.com/path", false, "noScheme"},
                                           UrlCase{"https:///path-only", false, "noHost"},
                                           UrlCase{"", false, "invalid"}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// The URL passes the checks here, so the false can only be the opener's answer passed through.
TEST(UrlOpeningServiceTest, ASystemThatDeclinesGivesFalse)
{
    UrlOpeningService service(nullptr, [](const QUrl &) { return false; });
    EXPECT_FALSE(await(service.open(QUrl(QStringLiteral("https://example.com/")))));
}

// A small configuration in the layout the service reads. The `%1` in the key is the only part that
// differs between files, so the key read back tells which file it came from.
constexpr char kConfig[] = R"({
  "project_info": {"project_number": "1234", "project_id": "velmora-test", "storage_bucket": "velmora-test.appspot.com"},
  "client": [{"client_info": {"mobilesdk_app_id": "1:1234:web:abcd"}, "api_key": [{"current_key": "key-%1"}]}]
})";

// Fills the placeholder: `config("general")` gives a file whose key is "key-general".
QByteArray config(const char *which) { return QString::fromLatin1(kConfig).arg(QLatin1String(which)).toUtf8(); }

// The folder first holds only the general file, then both, with a new service for each state, so
// the second half shows which file is preferred.
TEST(CloudPlatformCoreServiceTest, ReadsTheDesktopFileFirstThenTheGeneralOne)
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("google-services.json")), config("general"));
    CloudPlatformCoreService generalOnly(nullptr, folder.path());
    const platform::CloudAppOptions general = await(generalOnly.initializeApp());
    EXPECT_EQ(general.apiKey, QStringLiteral("key-general"));
    EXPECT_EQ(general.projectId, QStringLiteral("velmora-test"));
    EXPECT_EQ(general.appId, QStringLiteral("1:1234:web:abcd"));
    EXPECT_EQ(general.messagingSenderId, QStringLiteral("1234"));
    EXPECT_EQ(general.storageBucket, QStringLiteral("velmora-test.appspot.com"));

    writeFile(folder.filePath(QStringLiteral("google-services-desktop.json")), config("desktop"));
    CloudPlatformCoreService both(nullptr, folder.path());
    // Constructing the service reads nothing into the default app; the options appear only after
    // `initializeApp`.
    EXPECT_FALSE(both.defaultApp().has_value());
    EXPECT_EQ(await(both.initializeApp()).apiKey, QStringLiteral("key-desktop"));
    ASSERT_TRUE(both.defaultApp().has_value());
    // The path is kept with the options, a second proof that the desktop file was chosen.
    EXPECT_EQ(both.defaultApp()->configPath, folder.filePath(QStringLiteral("google-services-desktop.json")));
}

// A missing and an unusable configuration are told apart by their codes, "no-config" and
// "invalid-config". One service goes through all the attempts, so a failed one must not stop it
// from reading the folder again.
TEST(CloudPlatformCoreServiceTest, NoConfigurationAndABrokenOneAreFailures)
{
    QTemporaryDir folder;
    CloudPlatformCoreService service(nullptr, folder.path());
    try {
        await(service.initializeApp());
        // Reached only when nothing was thrown. The try block is used in place of `EXPECT_THROW`
        // because the code inside the exception is checked too.
        ADD_FAILURE() << "initialised without configuration";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("no-config"));
    }
    EXPECT_FALSE(service.defaultApp().has_value());

    // Three kinds of damage: text that is not JSON, JSON whose root is an array instead of an
    // object, and an object without the project's values or its client list. Each round overwrites
    // the file of the one before.
    for (const QByteArray &broken : {QByteArray("{not json"), QByteArray("[]"), QByteArray(R"({"project_info":{}})")}) {
        writeFile(folder.filePath(QStringLiteral("google-services-desktop.json")), broken);
        try {
            await(service.initializeApp());
            ADD_FAILURE() << broken.constData();
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("invalid-config")) << broken.constData();
        }
    }
}

// Replaces the save dialog with a fixed answer and records what the service asked it, with a new
// temporary folder for each test.
class FileSavingServiceTest : public ::testing::Test
{
protected:
    // Builds a service whose dialog answers `path` each time; `std::nullopt` stands for a
    // cancelled dialog. The service is returned in place, without a copy or a move.
    FileSavingService serviceChoosing(std::optional<QString> path)
    {
        // The chooser is a coroutine, and its captures live in the lambda and not in the
        // coroutine's frame. The service that holds the lambda must therefore outlive the save,
        // which it does as each test awaits the save while its service is in scope.
        return FileSavingService(nullptr, [this, path](QString suggestedName, QStringList filters)
                                              -> QCoro::Task<std::optional<QString>> {
            suggested.append(suggestedName);
            lastFilters = filters;
            co_return path;
        });
    }

    QTemporaryDir folder;
    QStringList suggested;
    QStringList lastFilters;
};

TEST_F(FileSavingServiceTest, WritesTheBytesWhereTheUserChose)
{
    const QString target = folder.filePath(QStringLiteral("qr.png"));
    auto service = serviceChoosing(target);
    EXPECT_EQ(await(service.saveFile(QStringLiteral("qr.png"), QByteArray("PNG-bytes"),
                                     {QStringLiteral("Images (*.png)")})),
              std::optional<QString>(target));
    EXPECT_EQ(readFile(target), QByteArray("PNG-bytes"));
    // The filters have to reach the dialog as the caller gave them.
    EXPECT_EQ(lastFilters, QStringList{QStringLiteral("Images (*.png)")});
}

TEST_F(FileSavingServiceTest, AnEarlierFileIsNeverReplacedTheNumberedNameIsReported)
{
    const QString target = folder.filePath(QStringLiteral("Velmora_my_qr.png"));
    auto service = serviceChoosing(target);
    QStringList saved;
    // The dialog answers the same path three times, so the service itself has to find a free name
    // for the second and third save.
    for (const char *bytes : {"first", "second", "third"})
        saved.append(await(service.saveFile(QStringLiteral("Velmora_my_qr.png"), QByteArray(bytes), {})).value());
    // The number goes before the extension and counts up from 1. With "Velmora_my_qr.png" and
    // "Velmora_my_qr (1).png" taken, the third save gets "Velmora_my_qr (2).png", and the returned
    // path is the one really written.
    EXPECT_EQ(saved, (QStringList{target, folder.filePath(QStringLiteral("Velmora_my_qr (1).png")),
                                  folder.filePath(QStringLiteral("Velmora_my_qr (2).png"))}));
    // Each file still holds the bytes of its own save, so no later save touched an earlier file.
    EXPECT_EQ(readFile(saved[0]), QByteArray("first"));
    EXPECT_EQ(readFile(saved[1]), QByteArray("second"));
    EXPECT_EQ(readFile(saved[2]), QByteArray("third"));
    EXPECT_TRUE(QFileInfo(saved[2]).isReadable());

    // A name without an extension takes the number at its end; no temporary file is left anywhere.
    const QString plain = folder.filePath(QStringLiteral("notes"));
    auto plainService = serviceChoosing(plain);
    await(plainService.saveFile(QStringLiteral("notes"), QByteArray("a"), {}));
    EXPECT_EQ(await(plainService.saveFile(QStringLiteral("notes"), QByteArray("b"), {})),
              std::optional<QString>(folder.filePath(QStringLiteral("notes (1)"))));
    // Hidden files are listed too, so a temporary file with a leading dot would show up. Three
    // saves of the picture and two of the notes make exactly five entries.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Velmora_my_qr (1).png"), QStringLiteral("Velmora_my_qr (2).png"),
                           QStringLiteral("Velmora_my_qr.png"), QStringLiteral("notes"), QStringLiteral("notes (1)")}));
}

// What reaches the dialog is only the last part of the name: "../../etc/passwd" becomes "passwd",
// and a backslash separates folders even on Linux. When no usable name is left, as for ".." and
// the empty name, "download" is suggested.
TEST_F(FileSavingServiceTest, ASuggestedNameNeverCarriesFolders)
{
    // A cancelled dialog is enough, as only the suggestion is looked at and nothing needs to be
    // written.
    auto service = serviceChoosing(std::nullopt);
    for (const char *name : {"../../etc/passwd", "C:\\Users\\x\\report.pdf", "..", ""})
        EXPECT_EQ(await(service.saveFile(QString::fromUtf8(name), QByteArray("x"), {})), std::nullopt);
    EXPECT_EQ(suggested, (QStringList{QStringLiteral("passwd"), QStringLiteral("report.pdf"),
                                      QStringLiteral("download"), QStringLiteral("download")}));
}

TEST_F(FileSavingServiceTest, CancellingWritesNothing)
{
    auto service = serviceChoosing(std::nullopt);
    EXPECT_EQ(await(service.saveFile(QStringLiteral("a.txt"), QByteArray("x"), {})), std::nullopt);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(FileSavingServiceTest, AFailedSaveThrowsAndLeavesNoPartialFileNorDamagesTheOldOne)
{
    // The target folder does not exist: nothing can be written.
    auto missingFolder = serviceChoosing(folder.filePath(QStringLiteral("missing/a.txt")));
    // The folder "missing" is not created on the way; the check after this one would find it in
    // the listing.
    EXPECT_THROW(await(missingFolder.saveFile(QStringLiteral("a.txt"), QByteArray("x"), {})), PlatformException);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // The disk fills up half-way (a file size limit, which binds root too): the earlier file stays whole
    // and no temporary file is left beside it.
    const QString target = folder.filePath(QStringLiteral("a.txt"));
    writeFile(target, QByteArray("old content"));
    auto service = serviceChoosing(target);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with an error the service can report, so this has to come before the limit is
    // lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    // The copy keeps the hard limit and only the soft one is lowered; a process may raise its soft
    // limit again up to the hard one without privileges.
    rlimit smallLimit = previousLimit;
    smallLimit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallLimit), 0);
    // 64 KiB is sixteen times the limit of 4096 bytes, so the write must fail after some of the
    // data has gone out.
    EXPECT_THROW(await(service.saveFile(QStringLiteral("a.txt"), QByteArray(64 * 1024, 'n'), {})), PlatformException);
    // The limit covers the whole process, test output included, so it is lifted right after the
    // save. The signal handler comes back second: in the other order, a large write in between
    // would end the process.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(readFile(target), QByteArray("old content"));
    // One entry means that neither a temporary file nor a half-written "a (1).txt" is left.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
}

TEST(FileSelectionServiceTest, GivesPathAndNameOfEachChosenFile)
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("合同.pdf"));
    const QString second = folder.filePath(QStringLiteral("b.png"));
    bool askedForMultiple = false;
    // This chooser returns two files whatever it is asked, so the service has to keep to a single
    // selection itself.
    FileSelectionService service(nullptr, [&](QString, QStringList, bool multiple) -> QCoro::Task<QStringList> {
        askedForMultiple = multiple;
        co_return QStringList{first, second};
    });

    const auto one = await(service.openFiles(QString(), {}, false));
    EXPECT_FALSE(askedForMultiple);
    // Only the first of the two files is given when `multiple` is false. The name is the last part
    // of the path, here with characters outside ASCII.
    EXPECT_EQ(one, (QList<platform::SelectedFile>{{first, QStringLiteral("合同.pdf")}}));

    const auto both = await(service.openFiles(QString(), {}, true));
    EXPECT_TRUE(askedForMultiple);
    EXPECT_EQ(both.size(), 2);
    EXPECT_EQ(both.last(), (platform::SelectedFile{second, QStringLiteral("b.png")}));
}

TEST(FileSelectionServiceTest, CancellingGivesNoFile)
{
    // An empty list is how a cancelled dialog answers; the service passes it on as an empty result
    // and does not throw.
    FileSelectionService service(nullptr, [](QString, QStringList, bool) -> QCoro::Task<QStringList> {
        co_return QStringList();
    });
    EXPECT_TRUE(await(service.openFiles(QString(), {}, true)).isEmpty());
}

} // namespace
} // namespace velmora::plugins
