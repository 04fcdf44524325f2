// Opening what a message points to: only web URLs reach the platform's opener, whatever a peer sends.

#include "features/im/screens/im_external_links.h"

#include "core/env/app_env.h"
#include "core/platform/platform_providers.h"
#include "core/platform/url_opening_plugin.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im::im_external_links_test {
namespace {

// Both lists record a URL before the scripted answer or exception, so a declined or throwing open
// still shows in `opened`.
class RecordingUrlOpener : public platform::UrlOpeningPlugin
{
public:
    QCoro::Task<bool> canOpen(QUrl url) override
    {
        asked.append(url);
        co_return canOpenAnswer;
    }
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        // The exception is kept in the task and thrown again where the caller awaits it, as a
        // failure inside the platform's opener would be.
        if (throws)
            throw std::runtime_error("no handler");
        co_return openAnswer;
    }

    QList<QUrl> asked;
    QList<QUrl> opened;
    bool canOpenAnswer = true;
    bool openAnswer = true;
    bool throws = false;
};

class ImExternalLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The provider hands out a plain pointer to the fixture's member. `opener` is declared
        // before `container`, so it is destroyed after it and the pointer stays valid for the
        // container's whole life.
        container.overrideWith(platform::urlOpeningPluginProvider,
                               state::Provider<platform::UrlOpeningPlugin *>([this](state::Ref) { return &opener; }));
    }

    RecordingUrlOpener opener;
    state::ProviderContainer container;
};

TEST_F(ImExternalLinksTest, OnlyAWebUrlIsHandedOverAndTheAnswerIsTheSystems)
{
    struct Case
    {
        const char *name;
        QString text;
        QString opened; // empty: the opener is never asked
        // The defaults describe a willing system, so in the rows that give only a text a false
        // result must come from the function's own check and not from the opener.
        bool canOpen = true;
        bool opens = true;
        bool throws = false;
        bool result = false;
    };
    const Case cases[] = {
        {"https, trimmed", u"  https://example.com/a?b=1 \n"_s, u"https://example.com/a?b=1"_s, true, true, false, true},
        {"http", u"http://127.0.0.1:8080/file.pdf"_s, u"http://127.0.0.1:8080/file.pdf"_s, true, true, false, true},
        {"the system declines", u"https://example.com"_s, u"https://example.com"_s, true, false, false, false},
        {"the system has no handler", u"https://example.com"_s, u"https://example.com"_s, true, true, true, false},
        {"a local file", u"file:///etc/passwd"_s},
        {"a share", u"smb://server/share/run.exe"_s},
        {"a custom scheme", u"velmora-helper://install?pkg=x"_s},
        {"script", u"javascript:alert(1)"_s},
        {"no scheme", u"example.com/path"_s},
        {"blank", u"   "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One opener serves the whole table, so a URL left from an earlier row would spoil the
        // comparison below.
        opener.asked.clear();
        opener.opened.clear();
        opener.canOpenAnswer = c.canOpen;
        opener.openAnswer = c.opens;
        opener.throws = c.throws;
        // In the row that throws, the exception has to end as false: if it escaped through
        // waitFor, the test would fail.
        EXPECT_EQ(testing::waitFor(imLaunchExternalUrl(container, c.text)), c.result);
        // The whole list is compared, so opening the same URL twice fails as well.
        EXPECT_EQ(opener.opened, c.opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.opened)});
    }
    // Asked, but not able to: nothing is opened.
    opener.opened.clear();
    // The last row left `openAnswer` true and `throws` false, so the refusal here can come from
    // canOpen alone.
    opener.canOpenAnswer = false;
    EXPECT_FALSE(testing::waitFor(imLaunchExternalUrl(container, u"https://example.com"_s)));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(ImExternalLinksTest, AMapLocationOpensTheSearchPageOnTheConfiguredHost)
{
    EXPECT_TRUE(testing::waitFor(imOpenLatLngOnMaps(container, 39.9042, 116.4074)));
    EXPECT_TRUE(testing::waitFor(imOpenLatLngOnMaps(container, -33.0, 151.0)));
    // Both calls add to the same list, hence the fixed order. Whole numbers keep one decimal, so
    // -33 and 151 become "-33.0,151.0". The extra parentheses keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(opener.opened, (QList<QUrl>{
                                 QUrl(u"https://%1/maps/search/?api=1&query=39.9042,116.4074"_s.arg(env::mapSearchHost())),
                                 QUrl(u"https://%1/maps/search/?api=1&query=-33.0,151.0"_s.arg(env::mapSearchHost())),
                             }));
    // Without the service nothing opens and nothing fails.
    state::ProviderContainer bare;
    EXPECT_FALSE(testing::waitFor(imOpenLatLngOnMaps(bare, 1, 2)));
}

} // namespace
} // namespace velmora::im::im_external_links_test
