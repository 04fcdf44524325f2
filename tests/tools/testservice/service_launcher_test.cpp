// The launcher lets the service end on its own and fails the test on what it left behind: a sanitizer
// report on its standard error (written on the way out, as a leak check's is), an exit status it did not
// expect, a crash. A service that ends cleanly is no problem.

#include "support/test_service_launcher.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vt = velmora::testing;

namespace {

TEST(TestServiceLauncherTest, WhatTheServiceLeavesBehindOnItsWayOutFailsTheTest)
{
    struct Case
    {
        const char *ending;
        const char *problem; // nullptr: none
    };
    const Case cases[] = {
        {"clean", nullptr},
        {"leak", "sanitizer report"},
        {"status", "exited with status 3"},
        {"crash", "crashed (signal 11)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        QStringList problems;
        vt::TestServiceLauncherOptions options;
        options.program = QStringLiteral(VELMORA_STAND_IN_SERVICE);
        options.arguments = {QString::fromLatin1(c.ending)};
        options.reportProblem = [&problems](const std::string &problem) { problems.append(QString::fromStdString(problem)); };
        {
            vt::TestServiceLauncher launcher(options);
            launcher.start();
            EXPECT_EQ(launcher.port(), 1);
        }
        if (!c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u" | ").toStdString();
        } else {
            ASSERT_EQ(problems.size(), 1) << problems.join(u" | ").toStdString();
            EXPECT_TRUE(problems.first().contains(QLatin1String(c.problem))) << problems.first().toStdString();
        }
    }
}

} // namespace
