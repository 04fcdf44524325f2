// The preferences file and the typed store over it: values survive a reload with their types, bad
// files and bad values read as absent (also a FIFO, a device or a huge file at the path), writes replace
// the file atomically and report their failures.

#include "core/state/provider_container.h"
#include "core/storage/platform_preferences.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace velmora::storage;
namespace vt = velmora::testing;
namespace state = velmora::state;

namespace {

// Gives each test its own temporary folder. The "prefs" folder inside it does not exist at first,
// so a test that saves without calling writeFile also relies on the write to create it.
class PreferencesTest : public ::testing::Test
{
protected:
    QString path() const { return directory.filePath(QStringLiteral("prefs/preferences.json")); }

    // Reads the file afresh into a new instance, which is how the tests tell what reached the disk
    // from what is only in memory.
    std::shared_ptr<PlatformPreferences> load() { return vt::waitFor(PlatformPreferences::load(path())); }

    void writeFile(const QByteArray &contents)
    {
        // Opening a file for writing does not create its folder, so that is made first.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when `file` goes out of scope, before the test loads
        // it.
        file.write(contents);
    }

    QTemporaryDir directory;
};

TEST_F(PreferencesTest, ValuesSurviveAReloadWithTheirTypes)
{
    auto preferences = load();
    EXPECT_TRUE(preferences->keys().isEmpty()); // no file yet
    // Near 2^62 neighbouring doubles are 1024 apart, so a trip through a double would lose the 3
    // and the comparison after the reload would fail.
    const qint64 bigId = (qint64(1) << 62) + 3; // beyond what a JSON number holds exactly
    vt::waitFor(preferences->setBool(QStringLiteral("im_sound_enabled"), false));
    vt::waitFor(preferences->setInt(QStringLiteral("im_push_cached_my_user_id_v1"), bigId));
    vt::waitFor(preferences->setString(QStringLiteral("locale_code"), QStringLiteral("zh")));
    // Stored and then removed, so that the reload shows a removal reaches the file as well.
    vt::waitFor(preferences->setString(QStringLiteral("gone"), QStringLiteral("x")));
    vt::waitFor(preferences->remove(QStringLiteral("gone")));

    auto reloaded = load();
    EXPECT_EQ(reloaded->getBool(QStringLiteral("im_sound_enabled")), false);
    EXPECT_EQ(reloaded->getInt(QStringLiteral("im_push_cached_my_user_id_v1")), bigId);
    EXPECT_EQ(reloaded->getString(QStringLiteral("locale_code")), QStringLiteral("zh"));
    EXPECT_FALSE(reloaded->containsKey(QStringLiteral("gone")));
    // Only the file itself is left: the atomic write leaves no temporary files behind.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PreferencesTest, ValueOfAnotherTypeReadsAsAbsent)
{
    auto preferences = load();
    // The text "true" under a key that is read as a bool, and below it a number under a key that
    // is read as text: neither is converted.
    vt::waitFor(preferences->setString(QStringLiteral("client_proxy_use_custom"), QStringLiteral("true")));
    vt::waitFor(preferences->setInt(QStringLiteral("locale_code"), 1));
    EXPECT_EQ(preferences->getBool(QStringLiteral("client_proxy_use_custom")), std::nullopt);
    EXPECT_EQ(preferences->getString(QStringLiteral("locale_code")), std::nullopt);

    // The typed store treats the mismatch like a missing key, so it gives its defaults: false, and
    // no locale.
    const PreferencesStore store(preferences);
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_EQ(store.localeCode(), std::nullopt);
}

TEST_F(PreferencesTest, DamagedFileLoadsEmptyIsKeptAsideAndIsReplacedByTheNextWrite)
{
    // In turn: JSON cut off in the middle, bytes that are not JSON, an array where an object is
    // expected, an unknown format number, and an empty file. They share one path, so each round
    // must also replace the ".damaged" copy left by the round before.
    for (const QByteArray &damaged : {QByteArray("{\"format\":1,\"values\":{\"locale_code\":"), QByteArray("\xff\xfe garbage"),
                                      QByteArray("[1,2,3]"), QByteArray("{\"format\":99,\"values\":{}}"), QByteArray()}) {
        writeFile(damaged);
        auto preferences = load();
        EXPECT_TRUE(preferences->keys().isEmpty()) << damaged.toStdString();
        // An empty file has no contents worth comparing, so no copy is asked for.
        if (!damaged.isEmpty()) {
            QFile copy(path() + QStringLiteral(".damaged"));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), damaged);
        }
        vt::waitFor(preferences->setString(QStringLiteral("locale_code"), QStringLiteral("en")));
        EXPECT_EQ(load()->getString(QStringLiteral("locale_code")), QStringLiteral("en"));
    }
}

TEST_F(PreferencesTest, FifoOrDeviceAtThePathReadsAsDamagedWithoutBlocking)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // mkfifo takes the path as bytes in the file system's encoding, not as a QString.
    const QByteArray file = QFile::encodeName(path());
    struct Case
    {
        const char *name;
        std::function<bool()> place;
        bool replaceable; // a write may replace it (never a write through a link to a device)
    };
    // A plain open of a FIFO for reading waits for a writer, and /dev/zero never reaches its end,
    // so an ordinary read of the whole file would hang the test in either case.
    const Case cases[] = {
        {"a FIFO with no writer", [&] { return ::mkfifo(file.constData(), 0600) == 0; }, true},
        {"a link to an endless device", [&] { return QFile::link(QStringLiteral("/dev/zero"), path()); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, since neither a FIFO nor a link can be made over an
        // existing name. In the first round there is nothing to remove, and the result is ignored.
        QFile::remove(path());
        ASSERT_TRUE(c.place());
        auto preferences = load();
        EXPECT_TRUE(preferences->keys().isEmpty());
        // Unlike damaged contents, these are not kept aside.
        EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".damaged")));
        if (c.replaceable) {
            vt::waitFor(preferences->setString(QStringLiteral("locale_code"), QStringLiteral("en")));
            // The write put a regular file in place of the FIFO instead of writing into it.
            EXPECT_TRUE(QFileInfo(path()).isFile());
            EXPECT_EQ(load()->getString(QStringLiteral("locale_code")), QStringLiteral("en"));
        }
    }
    QFile::remove(path());
}

TEST_F(PreferencesTest, FileOverTheSizeLimitReadsAsDamagedAndIsNeverWritten)
{
    // Valid contents, padded with blanks past the limit: they would load if the size were not checked.
    const QByteArray valid = R"({"format":1,"values":{"locale_code":{"type":"string","value":"zh"}}})";
    // JSON allows blanks after the value, so the text stays valid while its size becomes the limit
    // plus the length of `valid`.
    writeFile(valid + QByteArray(PlatformPreferences::kMaxFileBytes, ' '));
    auto preferences = load();
    EXPECT_TRUE(preferences->keys().isEmpty());
    // The copy is itself larger than the limit, so it was not cut down to it.
    EXPECT_GT(QFileInfo(path() + QStringLiteral(".damaged")).size(), PlatformPreferences::kMaxFileBytes);

    // Puts a good file in place, so that there is something for the failing write below to leave
    // alone.
    vt::waitFor(preferences->setString(QStringLiteral("locale_code"), QStringLiteral("en")));
    // A change that would take the file past the limit fails, and the file on disk keeps what it had.
    // (Three bytes a character in the file.)
    const QString tooLong(PlatformPreferences::kMaxFileBytes / 3 + 1, QChar(u'消'));
    // The extra character makes up for the rounding of the division: with a limit of 10 it would
    // give 4 characters, or 12 bytes. The value alone is therefore past the limit, whatever else
    // the file holds.
    EXPECT_THROW(vt::waitFor(preferences->setString(QStringLiteral("im_replay_1"), tooLong)), PreferencesWriteError);
    auto reloaded = load();
    EXPECT_EQ(reloaded->getString(QStringLiteral("locale_code")), QStringLiteral("en"));
    EXPECT_FALSE(reloaded->containsKey(QStringLiteral("im_replay_1")));
}

TEST_F(PreferencesTest, DamagedEntryIsLeftOutAndTheOthersLoad)
{
    // Each entry is judged by itself. The bool holds text, the int ends in a letter and "odd" is a
    // bare number with no type, so these three are dropped while the two sound ones load.
    writeFile(R"({"format":1,"values":{
        "locale_code":{"type":"string","value":"zh"},
        "im_sound_enabled":{"type":"bool","value":"yes"},
        "im_push_cached_my_user_id_v1":{"type":"int","value":"12x"},
        "client_proxy_use_custom":{"type":"bool","value":true},
        "odd":42}})");
    auto preferences = load();
    EXPECT_EQ(preferences->getString(QStringLiteral("locale_code")), QStringLiteral("zh"));
    EXPECT_EQ(preferences->getBool(QStringLiteral("client_proxy_use_custom")), true);
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("im_sound_enabled")));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("im_push_cached_my_user_id_v1")));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("odd")));
}

TEST_F(PreferencesTest, ChangesMadeTogetherAreAllWritten)
{
    auto preferences = load();
    // All fifty changes are started before the first is waited for, so they can overlap. The file
    // must end up with every one of them, not with the state seen by an earlier write.
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 50; ++i)
        writes.push_back(preferences->setInt(QStringLiteral("im_replay_%1").arg(i), i));
    // A task can be moved but not copied, hence the reference and the move into waitFor.
    for (QCoro::Task<> &write : writes)
        vt::waitFor(std::move(write));
    auto reloaded = load();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(reloaded->getInt(QStringLiteral("im_replay_%1").arg(i)), i);
}

TEST_F(PreferencesTest, WriteThatCannotReachTheDiskFailsButKeepsTheValueForThisRun)
{
    // The folder of the file is a regular file, so nothing can be written there.
    QFile blocker(directory.filePath(QStringLiteral("blocker")));
    // Opening for writing is enough to create the empty file that stands where a folder would be
    // needed.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Loading from such a path does not fail; the error appears only with the first write.
    auto preferences = vt::waitFor(PlatformPreferences::load(blocker.fileName() + QStringLiteral("/preferences.json")));
    // The value is changed in memory even though the write throws, so the caller learns of the
    // failure while this run goes on with the new setting.
    EXPECT_THROW(vt::waitFor(preferences->setBool(QStringLiteral("im_sound_enabled"), true)), PreferencesWriteError);
    EXPECT_EQ(preferences->getBool(QStringLiteral("im_sound_enabled")), true);
}

TEST_F(PreferencesTest, AProxySaveThatCannotBeWrittenStillChangesAllThreeSettingsTogether)
{
    QFile blocker(directory.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto preferences = vt::waitFor(PlatformPreferences::load(blocker.fileName() + QStringLiteral("/preferences.json")));
    const PreferencesStore store(preferences);
    // Each of the three values differs from its default (false, false and empty), so a setting
    // skipped because an earlier write failed would show below.
    EXPECT_THROW(vt::waitFor(store.setClientProxySettings(QStringLiteral("127.0.0.1:8118"), true, true)),
                 PreferencesWriteError);
    EXPECT_TRUE(store.clientProxyBypassSystem());
    EXPECT_TRUE(store.clientProxyUseCustom());
    EXPECT_EQ(store.clientProxyAddress(), QStringLiteral("127.0.0.1:8118"));
}

TEST_F(PreferencesTest, StoreEdgeCases)
{
    auto preferences = load();
    const PreferencesStore store(preferences);
    EXPECT_FALSE(store.clientProxyBypassSystem());
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_EQ(store.clientProxyAddress(), QString());

    vt::waitFor(store.setLocaleCode(QStringLiteral("zh")));
    EXPECT_EQ(store.localeCode(), QStringLiteral("zh"));
    // An empty code clears the setting just as nullopt does below: the key is removed, not stored
    // as empty text.
    vt::waitFor(store.setLocaleCode(QString()));
    EXPECT_EQ(store.localeCode(), std::nullopt);
    EXPECT_FALSE(preferences->containsKey(QString(PreferenceKeys::kLocaleCode)));
    vt::waitFor(store.setLocaleCode(QStringLiteral("en")));
    vt::waitFor(store.setLocaleCode(std::nullopt));
    EXPECT_EQ(store.localeCode(), std::nullopt);

    // The address is trimmed before it is stored. The flags that follow are bypass first, then
    // custom.
    vt::waitFor(store.setClientProxySettings(QStringLiteral(" 127.0.0.1:7890 "), false, true));
    EXPECT_EQ(preferences->getString(QString(PreferenceKeys::kClientProxyAddress)), QStringLiteral("127.0.0.1:7890"));
    // Blanks alone trim to nothing, so the address key is removed while both flags are still
    // saved.
    vt::waitFor(store.setClientProxySettings(QStringLiteral("   "), true, false));
    EXPECT_TRUE(store.clientProxyBypassSystem());
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_FALSE(preferences->containsKey(QString(PreferenceKeys::kClientProxyAddress)));
    EXPECT_EQ(store.clientProxyAddress(), QString());

    // An address stored with blanks around it reads without them.
    vt::waitFor(preferences->setString(QString(PreferenceKeys::kClientProxyAddress), QStringLiteral("  proxy.lan:8080 ")));
    EXPECT_EQ(store.clientProxyAddress(), QStringLiteral("proxy.lan:8080"));
}

TEST_F(PreferencesTest, ProvidersLoadOnceFromTheConfiguredFile)
{
    writeFile(R"({"format":1,"values":{"client_proxy_bypass_system":{"type":"bool","value":true}}})");
    state::ProviderContainer container;
    // Set before either provider is first asked for, so the load uses the test's file. The lambda
    // uses the fixture, which outlives the local container.
    container.overrideWith(preferencesFilePathProvider, state::Provider<QString>([this](state::Ref) { return path(); }));
    const auto preferences = vt::waitFor(container.future(platformPreferencesProvider));
    const PreferencesStore store = vt::waitFor(container.future(preferencesStoreProvider));
    EXPECT_EQ(store.preferences(), preferences); // one instance for the process
    EXPECT_TRUE(store.clientProxyBypassSystem());
}

} // namespace
