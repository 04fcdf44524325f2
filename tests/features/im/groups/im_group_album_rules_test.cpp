// The group album's rules: which messages are album items and in what order, and what each cell shows
// and opens.

#include "features/im/groups/im_group_album_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

const QString kBase = u"http://127.0.0.1:18080"_s;

// Sets just the four fields these tests vary; everything else in the message keeps its default.
ImMessage message(qint64 id, const QString &type, qint64 createdAt, const QString &content = QString())
{
    ImMessage made;
    made.id = id;
    made.contentType = type;
    made.createdAt = createdAt;
    made.content = content;
    return made;
}

// Reducing messages to ids lets one comparison check both which messages were kept and their
// order.
QList<qint64> ids(const QList<ImMessage> &messages)
{
    QList<qint64> out;
    for (const ImMessage &m : messages)
        out.append(m.id);
    return out;
}

TEST(ImGroupAlbumRulesTest, OnlyPicturesAndVideosNewestFirstWhateverTheCase)
{
    // The ids are deliberately out of time order. The two newest entries, 8 ("images", 600) and 6
    // ("audio", 500), must both drop out, so the type has to match as a whole word and not as a
    // prefix.
    const QList<ImMessage> page = {
        message(1, u"text"_s, 100),  message(2, u"image"_s, 100), message(3, u"IMAGE"_s, 300),
        message(4, u"Video"_s, 200), message(5, u"file"_s, 400),  message(6, u"audio"_s, 500),
        message(7, u"image"_s, 300), message(8, u"images"_s, 600), message(9, u"video"_s, 50),
    };
    // 3 and 7 share a second: the newer id first.
    EXPECT_EQ(ids(imGroupAlbumItems(page)), (QList<qint64>{7, 3, 4, 2, 9}));
    EXPECT_TRUE(imGroupAlbumItems({}).isEmpty());
    EXPECT_TRUE(imGroupAlbumItems({message(1, u"text"_s, 1)}).isEmpty());
}

TEST(ImGroupAlbumRulesTest, EachCellKnowsWhatItShowsAndOpens)
{
    // The cell's values run: message id, video flag, media URL, preview URL. The id stays 0 in the
    // table and is filled in by the loop.
    struct Case
    {
        const char *what;
        QString type;
        QString content;
        ImAlbumCell cell; // without its message id
    };
    // An image previews itself, so both URLs match, while a video without a usable poster has an
    // empty preview and never borrows its own media URL. Refused schemes (file, ftp) give empty
    // strings, and a refused poster leaves the video's media URL intact.
    const Case cases[] = {
        {"image by path", u"image"_s, uR"({"url":"/media/im/1.png"})"_s,
         {0, false, kBase + u"/media/im/1.png"_s, kBase + u"/media/im/1.png"_s}},
        {"image under its alias", u"IMAGE"_s, uR"({"imageUrl":"https://cdn.test/a.jpg"})"_s,
         {0, false, u"https://cdn.test/a.jpg"_s, u"https://cdn.test/a.jpg"_s}},
        {"bare image URL", u"image"_s, u" http://cdn.test/b.png "_s, {0, false, u"http://cdn.test/b.png"_s, u"http://cdn.test/b.png"_s}},
        {"image without a URL", u"image"_s, u"我的照片"_s, {0, false, QString(), QString()}},
        {"image on the disk", u"image"_s, uR"({"url":"file:///etc/passwd"})"_s, {0, false, QString(), QString()}},
        {"image on another scheme", u"image"_s, uR"({"url":"ftp://cdn.test/c.png"})"_s, {0, false, QString(), QString()}},
        {"video with a poster", u"video"_s, uR"({"url":"/media/im/v.mp4","thumbnail_url":"/media/im/v.jpg"})"_s,
         {0, true, kBase + u"/media/im/v.mp4"_s, kBase + u"/media/im/v.jpg"_s}},
        {"video, the poster first", u"VIDEO"_s, uR"({"videoUrl":"https://cdn.test/v.mp4","poster_url":"https://cdn.test/p.jpg","thumbnail_url":"/x.jpg"})"_s,
         {0, true, u"https://cdn.test/v.mp4"_s, u"https://cdn.test/p.jpg"_s}},
        {"video without a poster", u"video"_s, uR"({"url":"/media/im/v.mp4"})"_s, {0, true, kBase + u"/media/im/v.mp4"_s, QString()}},
        {"video as a bare URL", u"video"_s, u"https://cdn.test/v.mp4"_s, {0, true, u"https://cdn.test/v.mp4"_s, QString()}},
        {"video with a poster on the disk", u"video"_s, uR"({"url":"/v.mp4","poster_url":"file:///p.jpg"})"_s,
         {0, true, kBase + u"/v.mp4"_s, QString()}},
        {"video without anything", u"video"_s, u"{}"_s, {0, true, QString(), QString()}},
    };
    for (const Case &c : cases) {
        ImAlbumCell expected = c.cell;
        // A non-zero id makes the equality below also prove that the message's id reaches the
        // cell.
        expected.messageId = 42;
        const ImAlbumCell cell = imAlbumCellOf(message(42, c.type, 1, c.content), kBase);
        EXPECT_EQ(cell, expected) << c.what << ": " << cell.mediaUrl.toStdString() << " | " << cell.previewUrl.toStdString();
        // Opening depends on the media URL and previewing on the preview URL, separately: "video
        // without a poster" must be openable yet have no preview.
        EXPECT_EQ(cell.openable(), !expected.mediaUrl.isEmpty()) << c.what;
        EXPECT_EQ(cell.hasPreview(), !expected.previewUrl.isEmpty()) << c.what;
    }
}

TEST(ImGroupAlbumRulesTest, TheCountLineNamesTheGroup)
{
    // An empty album still gets the full line, with its zero and the group's name.
    EXPECT_EQ(imGroupAlbumCountLine(0, u"产品讨论组"_s), u"共 0 项 · 产品讨论组"_s);
    EXPECT_EQ(imGroupAlbumCountLine(12, u"群聊"_s), u"共 12 项 · 群聊"_s);
}

} // namespace
} // namespace velmora::im
