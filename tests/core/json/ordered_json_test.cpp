/*
 * Holds OrderedJsonObject and OrderedJsonArray to the same bytes as Qt's compact writer, except
 * that object keys stay in the order of insertion. The helpers qtCompact and ourCompact write one
 * value inside an array and strip the brackets, so that single strings and numbers can be
 * compared. The tests move from key order and nesting to escaping, doubles and integers, then to
 * whole objects, and the last one reads the written bytes back through ObjectReader.
 */
#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

using namespace velmora::json;

namespace {

// How QJsonDocument::Compact writes one value.
QByteArray qtCompact(const QJsonValue &value)
{
    // A QJsonDocument holds an object or an array at its top level, not a bare value, hence the
    // wrapping array; cutting one byte from each end turns [5] into 5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray ourCompact(const QString &text)
{
    return OrderedJsonArray().append(text).toJson().chopped(1).mid(1);
}

QByteArray ourCompact(double number)
{
    return OrderedJsonArray().append(number).toJson().chopped(1).mid(1);
}

// Builds the text from single UTF-16 units, so it can hold unpaired surrogates, which a literal
// cannot spell, and a zero unit that does not end the string.
QString tricky(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// Shared by the escaping, round-trip and sorted-key tests, so a string added here is tried in all
// three.
const QString kTrickyStrings[] = {
    QString(),
    QStringLiteral("plain"),
    QStringLiteral("示例位置（北京）"),
    QStringLiteral("say \"hi\" \\ back\\slash / slash"),
    QStringLiteral("tab\there\nnew line\r\fform\bback"),
    tricky({0x0000, 0x0001, 0x001f, 0x0020, 0x007f, 0x0080, 0x00e9, 0x07ff, 0x0800}),
    tricky({0x2028, 0x2029, 0xfeff, 0xfffd, 0xffff}),
    QStringLiteral("😀 outside the basic plane 🇨🇳"),
    tricky({u'a', 0xd83d}),          // a high surrogate at the end
    tricky({0xde00, u'b'}),          // a low surrogate alone
    tricky({0xd83d, 0xd83d, 0xde00}), // a lone high surrogate, then a pair
    tricky({0xde00, 0xd83d}),         // reversed pair
    QStringLiteral("<script>&amp;</script>'"),
    QStringLiteral("\u2026…末尾"),
};

TEST(OrderedJsonWriter, KeysKeepInsertionOrder)
{
    OrderedJsonObject object;
    object.insert("url", "u").insert("name", "n").insert("a", 1).insert("Z", true);
    EXPECT_EQ(object.toJson(), R"({"url":"u","name":"n","a":1,"Z":true})");
    EXPECT_EQ(object.size(), 4);
}

TEST(OrderedJsonWriter, InsertingAKeyAgainReplacesItInPlace)
{
    OrderedJsonObject object;
    // The second "b" takes over the first one's place, ahead of "a", and changes the value from a
    // number to a text.
    object.insert("b", 1).insert("a", 2).insert("b", "again");
    EXPECT_EQ(object.toJson(), R"({"b":"again","a":2})");
}

TEST(OrderedJsonWriter, NestedObjectsArraysAndScalars)
{
    OrderedJsonArray ids;
    ids.append(2).append(5);
    OrderedJsonObject inner;
    inner.insert("z", nullptr).insert("y", false);
    OrderedJsonObject object;
    // The id is 2^53 + 1, which a double would round to 9007199254740992, so the expected output
    // also shows that integers are not written by way of doubles.
    object.insert("body", QStringLiteral("回复 @张三"))
        .insert("reply_to_message_id", qint64(9007199254740993))
        .insert("empty", OrderedJsonObject())
        .insert("list", OrderedJsonArray())
        .insert("mentioned_user_ids", ids)
        .insert("inner", inner)
        .insert("durationSec", 3.25)
        .insert("nested", OrderedJsonArray().append(inner).append(OrderedJsonArray().append("x")));
    EXPECT_EQ(object.toJson(), QByteArray(R"({"body":"回复 @张三","reply_to_message_id":9007199254740993,)"
                                          R"("empty":{},"list":[],"mentioned_user_ids":[2,5],"inner":{"z":null,"y":false},)"
                                          R"("durationSec":3.25,"nested":[{"z":null,"y":false},["x"]]})"));
    EXPECT_EQ(OrderedJsonObject().toJson(), "{}");
    EXPECT_EQ(OrderedJsonArray().toJson(), "[]");
}

TEST(OrderedJsonWriter, EveryKindOfTextArgumentWritesTheSame)
{
    const QString expected = QStringLiteral("café 示例");
    const QByteArray want = qtCompact(expected);
    EXPECT_EQ(OrderedJsonArray().append(expected).toJson(), '[' + want + ']');
    EXPECT_EQ(OrderedJsonArray().append(QStringView(expected)).toJson(), '[' + want + ']');
    EXPECT_EQ(OrderedJsonArray().append("café 示例").toJson(), '[' + want + ']');
    EXPECT_EQ(OrderedJsonArray().append(u"café 示例").toJson(), '[' + want + ']');
    EXPECT_EQ(OrderedJsonArray().append(QByteArray("café 示例")).toJson(), '[' + want + ']');
    // In Latin-1 the é is the single byte 0xe9, which would be malformed as UTF-8, so this
    // overload must decode differently from the const char pointer one.
    EXPECT_EQ(OrderedJsonArray().append(QLatin1StringView("caf\xe9")).toJson(), '[' + qtCompact(QStringLiteral("café")) + ']');
    // Malformed UTF-8 is read as QString::fromUtf8 reads it.
    const char broken[] = "a\xff\xc3z";
    // The byte 0xff cannot occur in UTF-8, and 0xc3 opens a two-byte sequence that z does not
    // finish.
    EXPECT_EQ(OrderedJsonArray().append(broken).toJson(), '[' + qtCompact(QString::fromUtf8(broken)) + ']');
}

TEST(OrderedJsonWriter, StringsAreEscapedExactlyAsQtDoes)
{
    for (const QString &text : kTrickyStrings) {
        EXPECT_EQ(ourCompact(text), qtCompact(text)) << text.toStdString();
        // The same escaping for keys.
        const QByteArray qtObject = QJsonDocument(QJsonObject{{text, 1}}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(OrderedJsonObject().insert(text, 1).toJson(), qtObject) << text.toStdString();
    }
}

// Each of the 65536 units stands alone in its own string, so every surrogate is also tried
// unpaired.
TEST(OrderedJsonWriter, EveryUtf16CodeUnitIsEscapedAsQtDoes)
{
    QJsonArray qtArray;
    OrderedJsonArray ours;
    for (uint unit = 0; unit <= 0xffff; ++unit) {
        const QString text(1, QChar(char16_t(unit)));
        qtArray.append(text);
        ours.append(text);
    }
    const QByteArray expected = QJsonDocument(qtArray).toJson(QJsonDocument::Compact);
    const QByteArray actual = ours.toJson();
    ASSERT_EQ(actual.size(), expected.size());
    // Compared as a plain boolean so that a mismatch does not print two very long byte arrays.
    EXPECT_TRUE(actual == expected);
}

TEST(OrderedJsonWriter, TrickyStringsRoundTripThroughQt)
{
    OrderedJsonObject object;
    int index = 0;
    for (const QString &text : kTrickyStrings)
        object.insert(QStringLiteral("k%1").arg(index++), text);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(object.toJson(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // The second loop must give each string the same key as the first, so the numbering starts
    // again.
    index = 0;
    for (const QString &text : kTrickyStrings) {
        // Unpaired surrogates cannot survive UTF-8; Qt's own writer and reader lose them the same way.
        const QString viaQt = QJsonDocument::fromJson(QJsonDocument(QJsonArray{text}).toJson()).array().at(0).toString();
        EXPECT_EQ(parsed.object().value(QStringLiteral("k%1").arg(index++)).toString(), viaQt) << text.toStdString();
    }
}

TEST(OrderedJsonWriter, DoublesAreWrittenAsQtWritesThem)
{
    // Covers both zeros, fractions without an exact binary form, the smallest and largest
    // magnitudes, and the neighbourhood of 2^53 and 2^63, where whole numbers stop being exact in
    // a double or stop fitting a qint64.
    const double values[] = {0.0,     -0.0,   1.0,        -1.5,      0.5,      0.1,         3.14,
                             39.9042, 116.4074, 3.25,     1.23,      2.0 / 3,  123456.789,  1e15,
                             0x1p53,  0x1p53 + 2, 1e19,   0x1p64,    1e20,     1e21,        1e300,
                             1e-7,    5e-324, DBL_MIN,    DBL_MAX,   -DBL_MAX, 4294967296.5, 1e-5,
                             0x1p63,  -0x1p63, std::nextafter(0x1p63, 0.0), -std::nextafter(0x1p63, 0.0)};
    for (double value : values)
        EXPECT_EQ(ourCompact(value), qtCompact(QJsonValue(value))) << value;

    // The fixed seed produces the same sequence on every run, so a failing value can be
    // reproduced.
    QRandomGenerator random(20240531);
    for (int i = 0; i < 20000; ++i) {
        double value;
        const quint64 bits = random.generate64();
        // Reads random bits as a double, which reaches extreme exponents and now and then a NaN;
        // those become null on both sides and still compare equal. Such bits seldom give everyday
        // numbers, so odd rounds use a value from -1000000 up to 1000000 instead.
        std::memcpy(&value, &bits, sizeof value);
        if (i % 2)
            value = random.bounded(2000000.0) - 1000000.0; // ordinary magnitudes too
        ASSERT_EQ(ourCompact(value), qtCompact(QJsonValue(value))) << value;
    }
}

// JSON has no way to write these values. Qt's result is checked as well, to confirm that null is
// its choice too.
TEST(OrderedJsonWriter, NonFiniteDoublesBecomeNullAsInQt)
{
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(ourCompact(value), "null");
        EXPECT_EQ(qtCompact(QJsonValue(value)), "null");
    }
}

TEST(OrderedJsonWriter, IntegersAreExact)
{
    const qint64 values[] = {0, -1, 42, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                             9007199254740993LL};
    for (qint64 value : values) {
        EXPECT_EQ(OrderedJsonArray().append(value).toJson(), '[' + QByteArray::number(value) + ']');
        EXPECT_EQ(OrderedJsonArray().append(value).toJson(), QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    }
    // Unsigned, short and long arguments must also be written as integers, not only qint64.
    EXPECT_EQ(OrderedJsonArray().append(7u).append(short(-3)).append(long(5)).toJson(), "[7,-3,5]");
}

TEST(OrderedJsonWriter, ArrayOfAListKeepsItsOrderAndDuplicates)
{
    EXPECT_EQ(arrayOf(QList<qint64>{9007199254740993LL, -1, 0, 5, 5}).toJson(), "[9007199254740993,-1,0,5,5]");
    EXPECT_EQ(arrayOf(QList<qint64>{}).toJson(), "[]");
    EXPECT_EQ(arrayOf(QList<QString>{QStringLiteral("b"), QStringLiteral("a")}).toJson(), R"(["b","a"])");
}

TEST(OrderedJsonWriter, QtValuesAreWrittenAsQtWritesThem)
{
    // QJsonObject sorts its own keys, so the payload is written with "a" before "sdp" although
    // "sdp" comes first here; insertion order holds only for the outer object.
    const QJsonObject payload{{QStringLiteral("sdp"), QStringLiteral("v=0\r\n")}, {QStringLiteral("a"), 1}};
    OrderedJsonObject object;
    object.insert("kind", "invite").insert("payload", payload).insert("list", QJsonArray{1, QStringLiteral("x")});
    object.insert("value", QJsonValue(2.5)).insert("none", QJsonValue());
    EXPECT_EQ(object.toJson(), QByteArray(R"({"kind":"invite","payload":{"a":1,"sdp":"v=0\r\n"},"list":[1,"x"],)"
                                          R"("value":2.5,"none":null})"));
}

TEST(OrderedJsonWriter, SortedKeysGiveQtsOwnOutput)
{
    QJsonObject qt;
    OrderedJsonObject ours;
    int index = 0;
    for (const QString &text : kTrickyStrings) {
        // Padding to two digits makes the insertion order match Qt's sorted order: k02 comes
        // before k10, whereas k2 would come after it. The n keys follow since n sorts after k.
        const QString key = QStringLiteral("k%1").arg(index++, 2, 10, QLatin1Char('0'));
        qt.insert(key, text);
        ours.insert(key, text);
    }
    qt.insert(QStringLiteral("n1"), 0.1);
    ours.insert("n1", 0.1);
    qt.insert(QStringLiteral("n2"), qint64(-9007199254740993LL));
    ours.insert("n2", qint64(-9007199254740993LL));
    qt.insert(QStringLiteral("n3"), QJsonValue::Null);
    ours.insert("n3", nullptr);
    EXPECT_EQ(ours.toJson(), QJsonDocument(qt).toJson(QJsonDocument::Compact));
}

// Takes the largest qint64 and a text that itself contains JSON, quotes and a line break through
// writer, Qt parser and reader, and expects each to come back unchanged.
TEST(OrderedJsonWriter, ReaderReadsBackWhatWriterWrote)
{
    OrderedJsonObject written;
    written.insert("id", std::numeric_limits<qint64>::max())
        .insert("content", QStringLiteral("{\"url\":\"/a.png\"}\n示例"))
        .insert("mention_all", true)
        .insert("mentioned_user_ids", OrderedJsonArray().append(3).append(9));
    const ObjectReader reader(requireObject(QJsonDocument::fromJson(written.toJson())));
    EXPECT_EQ(reader.int64("id"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reader.text("content"), QStringLiteral("{\"url\":\"/a.png\"}\n示例"));
    EXPECT_TRUE(reader.flag("mention_all"));
    EXPECT_EQ(reader.list("mentioned_user_ids", readInt64), (QList<qint64>{3, 9}));
}

} // namespace
