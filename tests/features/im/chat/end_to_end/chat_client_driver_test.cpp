// The driver of the client processes fails a test on what a client leaves behind: a sanitizer report
// on its standard error, an exit status it did not expect, a crash nobody asked for. A kill the test
// asked for is no problem.

#include "chat_clients_suite.h"

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class ChatClientDriverTest : public vt::ChatClientsSuite
{
protected:
    // A client signed in as alice whose problems are collected instead of failing the test.
    std::unique_ptr<vt::ChatClientProcess> collected(QStringList &problems)
    {
        vt::ChatClientProcessOptions options;
        options.profileDir = profile.path();
        options.serviceUrl = service->baseUrl();
        options.user = QString::fromLatin1(vt::kAlice.userName);
        options.password = QString::fromLatin1(vt::kAlice.password);
        options.reportProblem = [&problems](const std::string &problem) { problems.append(QString::fromStdString(problem)); };
        auto process = std::make_unique<vt::ChatClientProcess>(options);
        process->start();
        return process;
    }

    QTemporaryDir profile;
};

TEST_F(ChatClientDriverTest, ASanitizerReportAnUnexpectedStatusOrACrashIsAProblemAndAKillIsNot)
{
    struct Case
    {
        const char *name;
        std::function<void(vt::ChatClientProcess &)> end;
        const char *problem; // nullptr: none
    };
    const Case cases[] = {
        {"quits cleanly", [](vt::ChatClientProcess &) {}, nullptr},
        {"killed by the test", [](vt::ChatClientProcess &client) { client.kill(); }, nullptr},
        {"a leak report", [](vt::ChatClientProcess &client) {
             client.run(u"stderr ==4242==ERROR: LeakSanitizer: detected memory leaks"_s);
         }, "sanitizer report"},
        {"undefined behaviour", [](vt::ChatClientProcess &client) {
             client.run(u"stderr im_chat_page.cpp:343:19: runtime error: 1e+300 is outside the range of representable values"_s);
         }, "sanitizer report"},
        {"a non-zero status", [](vt::ChatClientProcess &client) { client.post(u"exit 3"_s); }, "exited with status 3"},
        // Its waits end with the input: the client neither holds the quit for ten minutes nor leaves the
        // command half-way, which the sanitized build reports as leaked.
        {"a command still running at the end of the input",
         [](vt::ChatClientProcess &client) { client.post(u"idle 600000"_s); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList problems;
        {
            auto client = collected(problems);
            c.end(*client);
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
} // namespace velmora
