/*
 * Checks how a configured base URL is cleaned up and that the environment accessors hand back what
 * the build configuration holds. The table cases go straight to apiBaseUrlFor, so they need no
 * particular build values, and an unusable input is compared with kDefault.
 */
#include "core/env/app_env.h"

#include "core/env/build_config.h"

#include <gtest/gtest.h>

namespace velmora::env {
namespace {

const QString kDefault = QString::fromUtf16(kDefaultApiBaseUrl);

struct BaseUrlCase
{
    const char *buildValue;
    QString expected;
};

TEST(ApiBaseUrlTest, BuildValueIsTrimmedAndLosesOneTrailingSlash)
{
    const BaseUrlCase cases[] = {
        {"https://api.example.com", QStringLiteral("https://api.example.com")},
        {"  https://api.example.com/ \t\n", QStringLiteral("https://api.example.com")},
        {"https://api.example.com//", QStringLiteral("https://api.example.com/")},
        {"http://127.0.0.1:8080/v1/", QStringLiteral("http://127.0.0.1:8080/v1")},
        {"", kDefault},
        {"   \t ", kDefault},
        {" / ", kDefault}, // nothing left of the URL
    };
    for (const BaseUrlCase &c : cases)
        EXPECT_EQ(apiBaseUrlFor(QString::fromUtf8(c.buildValue)), c.expected) << c.buildValue;
}

TEST(ApiBaseUrlTest, DefaultIsAnAbsoluteHttpsUrlWithoutTrailingSlash)
{
    EXPECT_TRUE(kDefault.startsWith(QStringLiteral("https://")));
    EXPECT_FALSE(kDefault.endsWith(u'/'));
    EXPECT_EQ(apiBaseUrlFor(kDefault), kDefault);
}

TEST(BuildValuesTest, AccessorsReflectTheBuildConfiguration)
{
    EXPECT_EQ(apiBaseUrl(), apiBaseUrlFor(QString::fromUtf8(build::kApiBaseUrl)));
    EXPECT_EQ(inviteLinkBase(), QString::fromUtf8(build::kInviteLinkBase));
    EXPECT_EQ(extraIceServersJson(), QString::fromUtf8(build::kExtraIceServersJson));
    EXPECT_EQ(disableDefaultStun(), build::kDisableDefaultStun);
    EXPECT_EQ(meetingInviteHost(), QString::fromUtf8(build::kMeetingInviteHost));
}

} // namespace
} // namespace velmora::env
