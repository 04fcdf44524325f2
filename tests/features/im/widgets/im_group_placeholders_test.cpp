/*
 * Checks what a group page shows while it loads, when it has failed and when it has nothing to
 * show, together with the wording and icons such pages use. A failure turns into a message, the
 * message goes into a pane with a retry button, and pressing that button swaps the pane for the
 * next one in the page's layout. The swap must not destroy the old pane during the click that
 * asked for it. Message times depend on the process's time zone, so their fixture sets one and
 * puts the former one back.
 */
#include "features/im/widgets/im_group_placeholders.h"

#include "core/network/http_request_error.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "features/im/data/im_repository_errors.h"
#include "support/qt_print.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

using design::Icon;

// Collects the labels at any depth below the pane. Comparing the whole list shows that the
// expected texts are there in this order and that no further label exists.
QStringList texts(const QWidget &pane)
{
    QStringList found;
    for (const auto *label : pane.findChildren<design::StyledLabel *>())
        found.append(label->text());
    return found;
}

TEST(ImGroupPlaceholdersTest, APaneShowsItsMessageAndRetryOnlyWhenItHasThem)
{
    int retries = 0;
    ImGroupPlaceholderPane full({.icon = Icon::image, .title = u"加载失败"_s, .message = u"网络错误 (502)"_s,
                                 .onRetry = [&retries] { ++retries; }});
    EXPECT_EQ(texts(full), (QStringList{u"加载失败"_s, u"网络错误 (502)"_s}));
    ASSERT_NE(full.retryButton(), nullptr);
    EXPECT_EQ(full.retryButton()->text(), u"重试"_s);
    full.retryButton()->click();
    EXPECT_EQ(retries, 1);

    // A message of blanks has no line; without a retry action there is no button, label or not.
    ImGroupPlaceholderPane bare({.icon = Icon::image, .title = u"暂无图片"_s, .message = u" \n "_s,
                                 .retryLabel = u"重试"_s});
    EXPECT_EQ(texts(bare), QStringList{u"暂无图片"_s});
    EXPECT_EQ(bare.messageLabel(), nullptr);
    EXPECT_EQ(bare.retryButton(), nullptr);
    // Looks for a button of any class, so one that retryButton() does not report is noticed as
    // well.
    EXPECT_TRUE(bare.findChildren<QAbstractButton *>().isEmpty());

    ImGroupLoadingPane loading(u"加载群公告…"_s);
    EXPECT_EQ(texts(loading), QStringList{u"加载群公告…"_s});
}

TEST(ImGroupPlaceholdersTest, AFailedLoadPaneRetriesAndTheSwapKeepsTheOldPaneUntilTheEventLoop)
{
    QWidget page;
    auto *body = new QVBoxLayout(&page);
    int retries = 0;
    ImGroupPlaceholderPane *failure = imGroupLoadFailurePane(u"网络错误 (502)"_s, [&retries] { ++retries; });
    EXPECT_EQ(texts(*failure), (QStringList{u"加载失败"_s, u"网络错误 (502)"_s}));
    // Null stands for no earlier pane, as when a page shows its first one. Placing the pane in the
    // layout gives it the page as its parent, which then owns it.
    QWidget *shown = imGroupSwapBody(body, nullptr, failure);
    EXPECT_EQ(shown, failure);
    EXPECT_EQ(failure->parentWidget(), &page);

    // The retry button asks for the next pane: its own pane must outlive the click.
    auto *loading = new ImGroupLoadingPane(u"加载中…"_s);
    QPointer<QWidget> old(failure);
    // Captures shown by reference, so the swap replaces the pane that is current at the time of
    // the click, and the new one is then remembered for the next swap.
    QObject::connect(failure->retryButton(), &QAbstractButton::clicked, &page,
                     [&] { shown = imGroupSwapBody(body, shown, loading); });
    failure->retryButton()->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(shown, loading);
    // The click has returned and the old pane still exists, hidden and out of the layout. Deleting
    // it inside the handler would destroy the button while its signal is still being sent.
    ASSERT_FALSE(old.isNull());
    EXPECT_TRUE(old->isHidden());
    EXPECT_EQ(body->count(), 1);
    EXPECT_EQ(body->itemAt(0)->widget(), loading);
    // No event loop runs in the test, so the deferred deletion is carried out by asking for that
    // event type by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST(ImGroupPlaceholdersTest, AFailedRequestBecomesItsMessageOrItsStatus)
{
    const network::HttpRequest request{.method = "GET", .pathOrUrl = u"/im/conversations/5/group"_s};
    network::HttpResponse badGateway;
    badGateway.status = 502;
    // Keeps the error's own type inside the pointer, so the function under test can tell the
    // classes apart when it rethrows.
    const auto failure = [](auto error) { return std::make_exception_ptr(error); };
    using network::HttpErrorType;
    using network::HttpRequestError;
    EXPECT_EQ(imGroupRequestErrorMessage(failure(HttpRequestError(HttpErrorType::badResponse, u"群不存在"_s, request,
                                                                  badGateway))),
              u"群不存在"_s);
    // An empty message gives way to the status, here 502. With a message present, as in the case
    // before, the status is not shown.
    EXPECT_EQ(imGroupRequestErrorMessage(failure(HttpRequestError(HttpErrorType::badResponse, {}, request, badGateway))),
              u"网络错误 (502)"_s);
    // A connection that failed has no response and so no status, and a question mark takes its
    // place.
    EXPECT_EQ(imGroupRequestErrorMessage(failure(HttpRequestError(HttpErrorType::connectionError, {}, request))),
              u"网络错误 (?)"_s);
    EXPECT_EQ(imGroupRequestErrorMessage(failure(ImStateError(u"无效的会话"_s))), u"无效的会话"_s);
}

TEST(ImGroupPlaceholdersTest, FileIconsFollowTheLastExtensionInAnyCase)
{
    struct Case
    {
        const char *name;
        Icon icon;
    };
    // What follows the last dot decides, in any case of letters. "archive.tar.gz" is looked up as
    // "gz", which has no icon of its own, and "name." has nothing after the dot. "pdf" without a
    // dot is a plain name, while ".png" counts as an extension although nothing stands before it.
    const Case cases[] = {
        {"report.pdf", Icon::pictureAsPdf},    {"a.zip", Icon::archiveFolder},  {"a.RAR", Icon::archiveFolder},
        {"a.7z", Icon::archiveFolder},         {"a.xls", Icon::tableChart},     {"a.xlsx", Icon::tableChart},
        {"a.csv", Icon::tableChart},           {"a.ppt", Icon::slideshow},      {"a.pptx", Icon::slideshow},
        {"a.doc", Icon::description},          {"a.docx", Icon::description},   {"photo.JPEG", Icon::image},
        {"a.jpg", Icon::image},                {"a.png", Icon::image},          {"a.gif", Icon::image},
        {"a.webp", Icon::image},               {"a.mp4", Icon::videoFile},      {"a.mov", Icon::videoFile},
        {"a.avi", Icon::videoFile},            {"a.mp3", Icon::audioFile},      {"a.wav", Icon::audioFile},
        {"a.m4a", Icon::audioFile},            {"archive.tar.gz", Icon::insertDriveFile},
        {"README", Icon::insertDriveFile},     {"name.", Icon::insertDriveFile}, {"", Icon::insertDriveFile},
        {"pdf", Icon::insertDriveFile},        {".png", Icon::image},           {"合同.PdF", Icon::pictureAsPdf},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imGroupFileIconForName(QString::fromUtf8(c.name)), c.icon) << c.name;
}

// Message times are local: the table runs in a fixed zone whatever the machine's.
class ImGroupMessageTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = qgetenv("TZ");
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so this
        // flag is needed to restore the right one. Both are read before the variable is
        // overwritten.
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library read the variable again; without it a zone it has already taken over
        // could stay in use.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        // The restored zone has to be taken over as well, or later tests in the process would go
        // on in the fixed one.
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadZone = false;
};

TEST_F(ImGroupMessageTimeTest, TimesAreMonthDayHourMinuteInTheLocalZone)
{
    struct Case
    {
        qint64 seconds;
        const char *label;
    };
    // Zero and negative times mean no label. One second after the epoch shows 08:00, since the
    // zone is eight hours ahead of UTC and seconds are dropped. The cases near midnight show that
    // day, month and year are taken after the shift to local time.
    const Case cases[] = {
        {0, ""},
        {-5, ""},
        {1, "01/01 08:00"},
        {1700000000, "11/15 06:13"},           // 2023-11-14 22:13:20 UTC
        {1704039000, "01/01 00:10"},           // 2023-12-31 16:10 UTC: already the next year here, no year shown
        {1719792000, "07/01 08:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imGroupFormatMessageTime(c.seconds), QString::fromUtf8(c.label)) << c.seconds;
}

} // namespace
} // namespace velmora::im
