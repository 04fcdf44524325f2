// Saving a message's media into the documents folder against the local test service: the name rules,
// never replacing a file, and nothing left behind by a download that fails or passes the limit.

#include "features/im/screens/im_media_saving.h"

#include "core/network/http_request_error.h"
#include "features/im/application/im_state_test_context.h"
#include "support/manual_time_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_media_saving_test {
namespace {

// A fixed time makes the prefix of a saved name predictable, and lets equal names collide within
// one millisecond.
constexpr qint64 kNowMs = 1'760'000'000'123;

class ImMediaSavingTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the steps below use its container and service.
        ImStateSuite::SetUp();
        container().overrideWith(imDocumentsFolderProvider,
                                 state::Provider<QString>([this](state::Ref) { return documents.path(); }));
        signIn(vt::kAlice);
        // The rule must be in place before a test asks for the URL, so its registration is waited
        // for.
        vt::waitFor(service->addRule(served(u"/media/im/notes.txt"_s, QString::fromUtf8(kNotes))));
    }

    static vt::ServiceRule served(const QString &path, const QString &text)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.method = "GET";
        rule.status = 200;
        rule.bodyText = text;
        rule.contentType = u"application/octet-stream"_s;
        return rule;
    }
    static constexpr char kNotes[] = "季度评审会议纪要\n1. 新版引导流程本周五前定稿\n";

    // Hidden and system files are listed too, so a partial download kept under such a name would
    // also be noticed.
    QStringList saved() const { return QDir(documents.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    static QByteArray contentsOf(const QString &path)
    {
        // A file that cannot be opened reads as empty, which never equals the non-empty notes, so
        // the comparison fails rather than passing by accident.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString notes() const { return service->baseUrl() + u"/media/im/notes.txt"_s; }

    QTemporaryDir documents;
    // `useClock` is built from `clock`, so `clock` has to be declared first; it is then also
    // destroyed last.
    vt::ManualTimeSource clock{kNowMs};
    async::ScopedTimeSource useClock{clock};
};

TEST_F(ImMediaSavingTest, AFileIsSavedUnderItsCleanedPrefixedNameAndNeverReplacesAnother)
{
    const QByteArray expected(kNotes);
    const QString prefix = u"Velmora_%1_"_s.arg(kNowMs);
    // The rows depend on their order: files stay in the folder, so the second and third "合同.pdf"
    // get " (1)" and " (2)" before the extension. In the fourth name the outer spaces go, and the
    // colon, both slashes and the question mark become underscores, giving "a_b_.._c_.txt". A
    // blank name falls back to "download".
    const struct
    {
        QString name;
        QString savedAs;
    } cases[] = {
        {u"合同.pdf"_s, prefix + u"合同.pdf"_s},
        {u"合同.pdf"_s, prefix + u"合同 (1).pdf"_s},
        {u"合同.pdf"_s, prefix + u"合同 (2).pdf"_s},
        {u" a:b/../c?.txt "_s, prefix + u"a_b_.._c_.txt"_s},
        {u"   "_s, prefix + u"download"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = vt::waitFor(imDownloadToDocuments(container(), notes(), c.name));
        EXPECT_EQ(path, QDir(documents.path()).filePath(c.savedAs));
        EXPECT_EQ(contentsOf(path), expected);
    }
    // Five rows must leave five files, which shows that none was replaced and no temporary file
    // remained.
    EXPECT_EQ(saved().size(), 5) << saved().join(u" | ").toStdString();
}

TEST_F(ImMediaSavingTest, AFailedRefusedOrOversizedDownloadLeavesNoFile)
{
    // The body is 2048 bytes: above the 1024 limit in the table, below the 4096 used at the end.
    vt::waitFor(service->addRule(served(u"/media/im/big.bin"_s, QString(2048, u'x'))));
    const struct
    {
        const char *name;
        QString url;
        qint64 maxBytes;
    } cases[] = {
        {"missing", service->baseUrl() + u"/media/im/missing.pdf"_s, kImMaxSavedDownloadBytes},
        {"over the limit", service->baseUrl() + u"/media/im/big.bin"_s, 1024},
        {"a local file", u"file:///etc/hostname"_s, kImMaxSavedDownloadBytes},
        {"another scheme", u"ftp://127.0.0.1/x.pdf"_s, kImMaxSavedDownloadBytes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        try {
            vt::waitFor(imDownloadToDocuments(container(), c.url, u"x.pdf"_s, c.maxBytes));
        } catch (const std::exception &) {
            failed = true;
        }
        EXPECT_TRUE(failed);
        // Checked inside the loop, so the trace names the row that left a file behind.
        EXPECT_TRUE(saved().isEmpty()) << saved().join(u" | ").toStdString();
    }
    // Within the limit the same download is saved.
    EXPECT_FALSE(vt::waitFor(imDownloadToDocuments(container(), service->baseUrl() + u"/media/im/big.bin"_s,
                                                   u"big.bin"_s, 4096)).isEmpty());
}

} // namespace
} // namespace velmora::im::im_media_saving_test
