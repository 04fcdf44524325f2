// The language setting over the preferences store, the localization it makes active, and the binding
// that carries a change to the design system and the open pages.

#include "l10n/active_localization.h"
#include "l10n/locale_settings.h"
#include "l10n/localization_binding.h"

#include "core/async/delay.h"
#include "core/async/time_source.h"
#include "core/state/provider_container.h"
#include "core/storage/platform_preferences.h"
#include "core/storage/storage_providers.h"
#include "design_system/utils/ui_language.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace velmora::l10n;
using velmora::state::AsyncValue;
using velmora::state::ProviderContainer;
namespace storage = velmora::storage;
namespace vt = velmora::testing;

namespace {

QList<AppLocale> locales(std::initializer_list<const char16_t *> tags)
{
    QList<AppLocale> list;
    for (const char16_t *tag : tags)
        list.append(AppLocale::parse(QStringView(tag)));
    return list;
}

class LocaleSettingsTest : public ::testing::Test
{
protected:
    // The file is named but not created, so a test that stores nothing begins without a saved
    // choice.
    LocaleSettingsTest() { usePreferencesFile(dir.filePath(u"preferences.json"_s)); }

    // Replaces the whole container, which drops loaded state and acts like a fresh start of the
    // program. References obtained from the old container end with it. The platform languages go
    // back to en-US, so a test that needs others must set them after this call.
    void usePreferencesFile(const QString &path)
    {
        preferencesFile = path;
        container = std::make_unique<ProviderContainer>();
        container->overrideWith(storage::preferencesFilePathProvider,
                                velmora::state::Provider<QString>([path](velmora::state::Ref) { return path; }));
        container->set(platformLocalesProvider, locales({u"en-US"}));
    }

    // Writes the file directly, without going through the container. Call it before the setting is
    // first read, because a finished load does not look at the file again. The QFile closes and
    // flushes when it leaves scope.
    void store(const QHash<QString, storage::PlatformPreferences::Value> &values)
    {
        QFile file(preferencesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(storage::PlatformPreferences::encode(values));
    }

    // What a fresh start would read from the file.
    std::optional<QString> storedCode()
    {
        // Loads a separate preferences object from disk, so the answer shows what was really
        // written and not what the container holds in memory.
        const auto preferences = vt::waitFor(storage::PlatformPreferences::load(preferencesFile));
        return preferences->getString(u"locale_code"_s);
    }

    // Holds the first load back until the clock moves a second, so a test can act while it loads.
    void slowFirstLoad()
    {
        // The path is copied now; a later usePreferencesFile call would not change it, and would
        // also discard this override along with the container.
        const QString path = preferencesFile;
        container->overrideWith(storage::preferencesStoreProvider,
                                velmora::state::FutureProvider<storage::PreferencesStore>(
                                    [path](velmora::state::Ref) -> QCoro::Task<storage::PreferencesStore> {
                                        // The delay runs on the fixture's manual clock, so the
                                        // load stays pending until the test calls
                                        // clock.advance(1s), however long the test really takes.
                                        co_await velmora::async::delay(1s);
                                        co_return storage::PreferencesStore(
                                            co_await storage::PlatformPreferences::load(path));
                                    }));
    }

    LocaleSettingsController &controller() { return container->notifier(localeSettingsProvider); }
    // Waits for the load to finish and passes its failure on as an exception, which the
    // failed-load test relies on.
    AppLanguage language() { return vt::waitFor(container->future(localeSettingsProvider)); }

    // The declaration order matters: scopedClock refers to clock and must come after it, and the
    // container comes last so that it is destroyed before the clock and the temporary directory it
    // uses.
    vt::ManualTimeSource clock;
    velmora::async::ScopedTimeSource scopedClock{clock};
    QTemporaryDir dir;
    QString preferencesFile;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(LocaleSettingsTest, ReadsTheStoredChoice)
{
    struct Case
    {
        std::optional<storage::PlatformPreferences::Value> stored;
        AppLanguage expected;
    };
    // The first row leaves the file missing. The last one stores a boolean under the key, and a
    // value of the wrong type counts as no choice instead of an error.
    const Case cases[] = {
        {std::nullopt, AppLanguage::system},
        {QString(u"zh"_s), AppLanguage::zh},
        {QString(u"en"_s), AppLanguage::en},
        {QString(u"EN"_s), AppLanguage::system},
        {QString(u"de"_s), AppLanguage::system},
        {QString(), AppLanguage::system},
        {true, AppLanguage::system},
    };
    int index = 0;
    for (const Case &c : cases) {
        // Each row gets its own file and container, so neither a stored value nor a loaded state
        // carries over. The index is already raised here, hence the index - 1 in the message.
        usePreferencesFile(dir.filePath(u"case-%1.json"_s.arg(index++)));
        if (c.stored)
            store({{u"locale_code"_s, *c.stored}});
        EXPECT_EQ(language(), c.expected) << "case " << index - 1;
    }
}

TEST_F(LocaleSettingsTest, ChangeTakesEffectAtOnceAndIsStoredAfterwards)
{
    EXPECT_EQ(language(), AppLanguage::system);

    // The task is kept without waiting for it, so the next checks see the state between the call
    // and the end of the write.
    auto pending = controller().setLanguage(AppLanguage::en);
    // Before anything is written, the interface already speaks the new language.
    EXPECT_EQ(container->read(localeSettingsProvider).value(), std::optional(AppLanguage::en));
    EXPECT_FALSE(isChinese(*container->read(appLocalizationsProvider)));
    vt::waitFor(std::move(pending));
    EXPECT_EQ(storedCode(), std::optional<QString>(u"en"_s));

    vt::waitFor(controller().setLanguage(AppLanguage::zh));
    EXPECT_EQ(storedCode(), std::optional<QString>(u"zh"_s));

    // Going back to system must delete the key written just before; a stored word would leave a
    // value behind.
    vt::waitFor(controller().setLanguage(AppLanguage::system));
    EXPECT_EQ(storedCode(), std::nullopt) << "system removes the key";
    EXPECT_EQ(language(), AppLanguage::system);
}

TEST_F(LocaleSettingsTest, ChangeMadeBeforeTheFirstLoadEndsWins)
{
    store({{u"locale_code"_s, QString(u"zh"_s)}});
    slowFirstLoad();
    // This read starts the load, which then waits on the manual clock.
    EXPECT_TRUE(container->read(localeSettingsProvider).isLoading());
    // The change arrives while the load is still waiting. Advancing the clock lets the load finish
    // with the stored zh, which must not replace en in memory or on disk.
    auto pending = controller().setLanguage(AppLanguage::en);
    clock.advance(1s);
    vt::waitFor(std::move(pending));
    EXPECT_EQ(language(), AppLanguage::en);
    EXPECT_EQ(storedCode(), std::optional<QString>(u"en"_s));
}

TEST_F(LocaleSettingsTest, ForcedLocaleOnlyForAChosenLanguage)
{
    store({{u"locale_code"_s, QString(u"zh"_s)}});
    slowFirstLoad();
    EXPECT_TRUE(container->read(localeSettingsProvider).isLoading());
    // The file already says zh, but until it has been read there is no forced locale and the
    // platform decides.
    EXPECT_EQ(controller().resolveLocale(), std::nullopt) << "while loading";
    clock.advance(1s);
    EXPECT_EQ(language(), AppLanguage::zh);
    vt::waitFor(controller().setLanguage(AppLanguage::system));
    EXPECT_EQ(controller().resolveLocale(), std::nullopt) << "system";
    vt::waitFor(controller().setLanguage(AppLanguage::zh));
    EXPECT_EQ(controller().resolveLocale(), std::optional(AppLocale::parse(u"zh")));
    vt::waitFor(controller().setLanguage(AppLanguage::en));
    EXPECT_EQ(controller().resolveLocale(), std::optional(AppLocale::parse(u"en")));
}

TEST_F(LocaleSettingsTest, FailedFirstLoadLeavesTheChoiceToThePlatform)
{
    container->overrideWith(storage::preferencesStoreProvider,
                            velmora::state::FutureProvider<storage::PreferencesStore>(
                                [](velmora::state::Ref) -> QCoro::Task<storage::PreferencesStore> {
                                    throw std::runtime_error("preferences unavailable");
                                    // Not reached, but a co_return makes the lambda a coroutine.
                                    // The exception then travels inside the task instead of
                                    // leaving the provider's function directly.
                                    co_return storage::PreferencesStore(nullptr);
                                }));
    // Chinese is set because English is also the fallback; a Chinese result can only come from the
    // platform list.
    container->set(platformLocalesProvider, locales({u"zh-CN"}));
    EXPECT_THROW(language(), std::runtime_error);
    EXPECT_TRUE(container->read(localeSettingsProvider).hasError());
    EXPECT_EQ(controller().resolveLocale(), std::nullopt);
    EXPECT_TRUE(isChinese(*container->read(appLocalizationsProvider)));
}

TEST_F(LocaleSettingsTest, FailedWriteIsThrownAndTheChoiceStaysForThisRun)
{
    // A preferences file inside a plain file: it loads as empty and can never be written.
    QFile blocker(dir.filePath(u"blocker"_s));
    // Opening for writing creates the empty file, which then stands where the preferences path
    // needs a directory.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    usePreferencesFile(dir.filePath(u"blocker/preferences.json"_s));
    EXPECT_EQ(language(), AppLanguage::system);

    // The error reaches the caller, but the new choice is not rolled back: the setting and the
    // localization below are Chinese although nothing was stored.
    EXPECT_THROW(vt::waitFor(controller().setLanguage(AppLanguage::zh)), storage::PreferencesWriteError);
    EXPECT_EQ(language(), AppLanguage::zh);
    EXPECT_TRUE(isChinese(*container->read(appLocalizationsProvider)));
}

TEST_F(LocaleSettingsTest, ActiveLocalizationFromTheSettingAndThePlatform)
{
    struct Case
    {
        AppLanguage setting;
        std::initializer_list<const char16_t *> platform;
        bool chinese;
    };
    // With system, the platform list decides: fr-FR is skipped and zh-CN gives Chinese, while
    // de-DE alone ends at English. The last two rows set a language against the platform's, and
    // the setting wins.
    const Case cases[] = {
        {AppLanguage::system, {u"fr-FR", u"zh-CN"}, true},
        {AppLanguage::system, {u"de-DE"}, false},
        {AppLanguage::system, {u"zh-Hant-TW"}, true},
        {AppLanguage::zh, {u"en-US"}, true},
        {AppLanguage::en, {u"zh-CN"}, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        usePreferencesFile(dir.filePath(u"active-%1.json"_s.arg(index++)));
        // Has to follow usePreferencesFile, which gives the new container en-US.
        container->set(platformLocalesProvider, locales(c.platform));
        vt::waitFor(controller().setLanguage(c.setting));
        EXPECT_EQ(isChinese(*container->read(appLocalizationsProvider)), c.chinese)
            << toString(c.setting).toStdString() << ", case " << index - 1;
    }
}

TEST_F(LocaleSettingsTest, BindingCarriesAChangeToTheTextsAndTheDesignSystem)
{
    // Kept as a reference because the last check compares addresses: the very same object must be
    // active again.
    const AppLocalizations &before = activeLocalizations();
    container->set(platformLocalesProvider, locales({u"fr-FR", u"zh-CN"}));
    {
        // The inner block ends the binding's life before the final check, since its destructor
        // does the restoring.
        LocalizationBinding binding(*container);
        QSignalSpy changed(&binding, &LocalizationBinding::languageChanged);
        // Called for the wait alone. The platform list already gives Chinese, and finishing the
        // load with system does not change that, so no signal is counted for it.
        language();
        EXPECT_TRUE(isChineseActive());
        EXPECT_EQ(pick(u"登录"_s, u"Login"_s), u"登录");
        EXPECT_TRUE(velmora::design::isChineseUi());

        vt::waitFor(controller().setLanguage(AppLanguage::en));
        // Lets posted events be delivered, so a change passed on through the event loop has
        // arrived before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(isChineseActive());
        EXPECT_EQ(pick(u"登录"_s, u"Login"_s), u"Login");
        EXPECT_FALSE(velmora::design::isChineseUi());
        // The spy has counted since before the load: the switch to en makes 1, repeating en leaves
        // 1, and zh makes 2.
        EXPECT_EQ(changed.count(), 1);

        // Choosing what is already active tells nobody.
        vt::waitFor(controller().setLanguage(AppLanguage::en));
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), 1);

        vt::waitFor(controller().setLanguage(AppLanguage::zh));
        QCoreApplication::processEvents();
        EXPECT_TRUE(isChineseActive());
        EXPECT_EQ(changed.count(), 2);
    }
    EXPECT_EQ(&activeLocalizations(), &before) << "the binding's end restores what was active";
}

} // namespace
