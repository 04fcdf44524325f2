/*
 * Runs small JSON inputs through ObjectReader and the free read functions, and compares either the
 * value or the failure message as text. Each table row pairs a JSON object with a Read closure;
 * outcome runs that closure on a reader and turns a JsonReadError into a string, so success and
 * failure share one comparison. The tests after the table take what a row cannot hold: NaN and
 * infinities, range limits, bodies of the wrong shape, and the path that a failure gathers on its
 * way out of nested lists.
 */
#include "core/json/json_reader.h"

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora::json;

namespace {

// EXPECT_EQ records a parse error but does not stop the test, so a broken snippet carries on as an
// empty object. When a row reports both a parse error and a wrong result, the parse error is the
// cause.
QJsonObject parseObject(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// The quotes keep an empty string, shown as "", apart from an absent one, shown as none.
QString show(const QString &text) { return u'"' + text + u'"'; }
QString show(qint64 number) { return QString::number(number); }
// Seventeen significant digits tell any two different doubles apart, and the 'g' format drops
// trailing zeros, so 3.25 still shows as 3.25.
QString show(double number) { return QString::number(number, 'g', 17); }
QString show(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }
// The inner call finds only overloads declared above this point when T is a built-in type such as
// qint64 or bool, so a new scalar overload belongs before the template.
template <typename T>
QString show(const std::optional<T> &value)
{
    return value ? show(*value) : QStringLiteral("none");
}
QString show(const QList<qint64> &list)
{
    QStringList parts;
    for (qint64 n : list)
        parts << QString::number(n);
    return u'[' + parts.join(u',') + u']';
}

// What a read gives, written as text, or "error: " followed by the failure's message.
using Read = std::function<QString(const ObjectReader &)>;

// Only JsonReadError becomes text. Another exception type escapes and fails the test, so a row
// that expects an error cannot pass because of an unrelated one.
QString outcome(const QJsonObject &object, const Read &read)
{
    try {
        return read(ObjectReader(object));
    } catch (const JsonReadError &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

struct ReadCase
{
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // hold only ASCII letters, digits or underscores.
    const char *name;
    const char *json;
    Read read;
    // UTF-8 text that must equal the whole result of outcome, including the quotes that show puts
    // around strings.
    const char *expected;
};

// These builders capture the keys by value because the closure runs long after the builder has
// returned. The fallback "dflt" occurs in no row's JSON, so seeing it in a result proves that the
// fallback was taken.
Read text(Keys keys) { return [keys](const ObjectReader &r) { return show(r.text(keys, QStringLiteral("dflt"))); }; }
Read optionalText(Keys keys) { return [keys](const ObjectReader &r) { return show(r.optionalText(keys)); }; }
// No row that uses this reads an id of 7, so a result of 7 can only be the fallback.
Read int64(Keys keys) { return [keys](const ObjectReader &r) { return show(r.int64(keys, 7)); }; }
Read optionalInt64(Keys keys) { return [keys](const ObjectReader &r) { return show(r.optionalInt64(keys)); }; }
Read number(Keys keys) { return [keys](const ObjectReader &r) { return show(r.number(keys, 2.5)); }; }
Read flag(Keys keys) { return [keys](const ObjectReader &r) { return show(r.flag(keys)); }; }
// Only a JSON false gives false. Missing, null, 0 and the text "false" all give true, the reverse
// of flag, where only a JSON true gives true.
Read flagUnlessFalse(Keys keys) { return [keys](const ObjectReader &r) { return show(r.flagUnlessFalse(keys)); }; }
// Keeps three states apart: a real boolean comes through, and a value of another kind reads as
// none instead of failing.
Read optionalFlag(Keys keys) { return [keys](const ObjectReader &r) { return show(r.optionalFlag(keys)); }; }
// Goes on past a false alias, where flag stops at the first non-null one: {"mention_all": false,
// "at_all": true} gives true here and false with flag.
Read anyFlag(Keys keys) { return [keys](const ObjectReader &r) { return show(r.anyFlag(keys)); }; }
// Shows only whether an object was found, so an empty {} counts as present while an array or a
// text reads as none.
Read objectKind(Keys keys)
{
    return [keys](const ObjectReader &r) { return r.object(keys) ? QStringLiteral("object") : QStringLiteral("none"); };
}
Read arrayKind(Keys keys)
{
    return [keys](const ObjectReader &r) { return r.array(keys) ? QStringLiteral("array") : QStringLiteral("none"); };
}

// Ids that must be numbers or null; nulls and ids not above 0 are left out.
Read positiveIds(Keys keys)
{
    return [keys](const ObjectReader &r) {
        // The converter has two ways to turn an element down: returning nullopt leaves it out of
        // the list, while an exception from readOptionalInt64 fails the whole list and gets the
        // element's index added.
        return show(r.list(keys, [](const QJsonValue &value) -> std::optional<qint64> {
            const std::optional<qint64> id = readOptionalInt64(value);
            // The check sees the truncated number, so 2.7 is kept as 2, whereas 0.5 would become 0
            // and be dropped.
            if (!id || *id <= 0)
                return std::nullopt;
            return id;
        }));
    };
}

// A bad id throws from here with only "id" in the message; the reader that called this function
// puts its own key, and for lists the index, in front.
qint64 recordId(const QJsonObject &object) { return ObjectReader(object).int64("id"); }

// Elements that are not objects are skipped but still counted in the index: in [{"id": 1}, "x",
// {"id": "2"}] the failure is reported at [2], not [1].
Read recordIds(Keys keys)
{
    return [keys](const ObjectReader &r) { return show(r.objectList(keys, recordId)); };
}

Read nestedId(Keys keys)
{
    return [keys](const ObjectReader &r) { return show(r.object(keys, recordId)); };
}

// The integer rows separate exact integers from doubles. 9007199254740993 is 2^53 + 1, which no
// double can hold, so getting it back unchanged shows that the value did not pass through one.
// 9223372036854775808 is one more than the largest qint64, so it can only be held as a double and
// must be refused rather than wrapped or clamped.
const ReadCase kReadCases[] = {
    // Texts: only a string, null or nothing.
    {"TextMissing", R"({})", text("name"), R"("dflt")"},
    {"TextNull", R"({"name": null})", text("name"), R"("dflt")"},
    {"TextEmptyIsKept", R"({"name": ""})", text("name"), R"("")"},
    {"TextChinese", R"({"name": "示例位置（北京）"})", text("name"), R"("示例位置（北京）")"},
    {"TextFromNumberFails", R"({"name": 5})", text("name"), R"(error: "name": expected a string, got a number)"},
    {"TextFromBoolFails", R"({"name": false})", text("name"), R"(error: "name": expected a string, got a boolean)"},
    {"TextFromArrayFails", R"({"name": []})", text("name"), R"(error: "name": expected a string, got an array)"},
    {"TextFromObjectFails", R"({"name": {}})", text("name"), R"(error: "name": expected a string, got an object)"},
    {"OptionalTextNull", R"({"name": null})", optionalText("name"), "none"},
    {"OptionalTextMissing", R"({})", optionalText("name"), "none"},
    {"OptionalTextEmpty", R"({"name": ""})", optionalText("name"), R"("")"},
    {"OptionalTextFromNumberFails", R"({"name": 1})", optionalText("name"),
     R"(error: "name": expected a string, got a number)"},

    // Integers: any number, truncated toward zero, and only within the qint64 range.
    {"IntMissing", R"({})", int64("id"), "7"},
    {"IntNull", R"({"id": null})", int64("id"), "7"},
    {"IntTruncatesPositive", R"({"id": 12.9})", int64("id"), "12"},
    {"IntTruncatesNegative", R"({"id": -12.9})", int64("id"), "-12"},
    {"IntTruncatesBelowOne", R"({"id": 0.99})", int64("id"), "0"},
    {"IntExponent", R"({"id": 4.2e3})", int64("id"), "4200"},
    {"IntLargestExact", R"({"id": 9223372036854775807})", int64("id"), "9223372036854775807"},
    {"IntSmallestExact", R"({"id": -9223372036854775808})", int64("id"), "-9223372036854775808"},
    {"IntAboveDoublePrecisionExact", R"({"id": 9007199254740993})", int64("id"), "9007199254740993"},
    {"IntLargeDoubleInRange", R"({"id": 4.0e18})", int64("id"), "4000000000000000000"},
    {"IntJustAboveRangeFails", R"({"id": 9223372036854775808})", int64("id"),
     R"(error: "id": expected a number within the 64-bit integer range, got 9.22337e+18)"},
    {"IntFarAboveRangeFails", R"({"id": 1e300})", int64("id"),
     R"(error: "id": expected a number within the 64-bit integer range, got 1e+300)"},
    {"IntFarBelowRangeFails", R"({"id": -1e19})", int64("id"),
     R"(error: "id": expected a number within the 64-bit integer range, got -1e+19)"},
    {"IntFromTextFails", R"({"id": "12"})", int64("id"), R"(error: "id": expected a number, got a string)"},
    {"IntFromBoolFails", R"({"id": true})", int64("id"), R"(error: "id": expected a number, got a boolean)"},
    {"IntFromArrayFails", R"({"id": [1]})", int64("id"), R"(error: "id": expected a number, got an array)"},
    {"OptionalIntNull", R"({"peer_user_id": null})", optionalInt64("peer_user_id"), "none"},
    {"OptionalIntZero", R"({"peer_user_id": 0})", optionalInt64("peer_user_id"), "0"},
    {"OptionalIntFromTextFails", R"({"peer_user_id": "3"})", optionalInt64("peer_user_id"),
     R"(error: "peer_user_id": expected a number, got a string)"},

    // Reals.
    {"NumberKeepsFraction", R"({"durationSec": 3.25})", number("durationSec"), "3.25"},
    {"NumberMissing", R"({})", number("durationSec"), "2.5"},
    {"NumberFromTextFails", R"({"durationSec": "3.5"})", number("durationSec"),
     R"(error: "durationSec": expected a number, got a string)"},

    // Flags never fail.
    {"FlagTrue", R"({"pinned": true})", flag("pinned"), "true"},
    {"FlagFalse", R"({"pinned": false})", flag("pinned"), "false"},
    {"FlagMissing", R"({})", flag("pinned"), "false"},
    {"FlagNull", R"({"pinned": null})", flag("pinned"), "false"},
    {"FlagTextTrue", R"({"pinned": "true"})", flag("pinned"), "false"},
    {"FlagNumberOne", R"({"pinned": 1})", flag("pinned"), "false"},
    {"FlagObject", R"({"pinned": {}})", flag("pinned"), "false"},
    {"UnlessFalseMissing", R"({})", flagUnlessFalse("allow_member_invite"), "true"},
    {"UnlessFalseNull", R"({"allow_member_invite": null})", flagUnlessFalse("allow_member_invite"), "true"},
    {"UnlessFalseTextFalse", R"({"allow_member_invite": "false"})", flagUnlessFalse("allow_member_invite"), "true"},
    {"UnlessFalseZero", R"({"allow_member_invite": 0})", flagUnlessFalse("allow_member_invite"), "true"},
    {"UnlessFalseFalse", R"({"allow_member_invite": false})", flagUnlessFalse("allow_member_invite"), "false"},
    {"OptionalFlagTrue", R"({"peer_online": true})", optionalFlag("peer_online"), "true"},
    {"OptionalFlagFalse", R"({"peer_online": false})", optionalFlag("peer_online"), "false"},
    {"OptionalFlagText", R"({"peer_online": "yes"})", optionalFlag("peer_online"), "none"},
    {"OptionalFlagNull", R"({"peer_online": null})", optionalFlag("peer_online"), "none"},
    {"AnyFlagLaterKeyTrue", R"({"mention_all": false, "at_all": true})", anyFlag({"mention_all", "at_all", "is_at_all"}),
     "true"},
    {"AnyFlagTextIgnored", R"({"mention_all": "true"})", anyFlag({"mention_all", "at_all"}), "false"},
    {"AliasFlagFirstNonNullWins", R"({"mention_all": false, "at_all": true})", flag({"mention_all", "at_all"}), "false"},

    // Aliases: the first non-null value wins and is the only one checked.
    {"AliasFirstPresent", R"({"full_name": "F", "nickName": "N"})", text({"full_name", "nickName"}), R"("F")"},
    {"AliasFirstMissing", R"({"nickName": "N"})", text({"full_name", "nickName"}), R"("N")"},
    {"AliasFirstNull", R"({"full_name": null, "nickName": "N"})", text({"full_name", "nickName"}), R"("N")"},
    {"AliasEmptyFirstStillWins", R"({"full_name": "", "nickName": "N"})", text({"full_name", "nickName"}), R"("")"},
    {"AliasAllNull", R"({"full_name": null, "nickName": null})", text({"full_name", "nickName"}), R"("dflt")"},
    {"AliasLaterNeverConsulted", R"({"full_name": "F", "nickName": 5})", text({"full_name", "nickName"}), R"("F")"},
    {"AliasWrongFirstFails", R"({"full_name": 5, "nickName": "N"})", text({"full_name", "nickName"}),
     R"(error: "full_name": expected a string, got a number)"},
    {"AliasWrongSecondFailsNamingIt", R"({"full_name": null, "nickName": 5})", text({"full_name", "nickName"}),
     R"(error: "nickName": expected a string, got a number)"},
    {"AliasThirdOfThree", R"({"announcement": null, "bulletin": "B"})", text({"announcement", "notice", "bulletin"}),
     R"("B")"},
    {"AliasInt", R"({"user_id": null, "id": 4.5})", int64({"user_id", "id"}), "4"},

    // Nested objects and lists of another kind read as absent.
    {"ObjectPresent", R"({"from_user": {}})", objectKind("from_user"), "object"},
    {"ObjectFromArray", R"({"from_user": []})", objectKind("from_user"), "none"},
    {"ObjectFromText", R"({"from_user": "u"})", objectKind("from_user"), "none"},
    {"ArrayPresent", R"({"members": []})", arrayKind({"members", "items"}), "array"},
    {"ArrayWrongFirstAliasWins", R"({"members": "x", "items": []})", arrayKind({"members", "items"}), "none"},
    {"NestedRecord", R"({"from_user": {"id": 9}})", nestedId("from_user"), "9"},
    {"NestedRecordNotObject", R"({"from_user": 9})", nestedId("from_user"), "none"},
    {"NestedRecordFailureNamesBothKeys", R"({"from_user": {"id": "9"}})", nestedId("from_user"),
     R"(error: "from_user": "id": expected a number, got a string)"},

    // Lists: one bad element fails the whole list, with its index.
    {"IdListDropsNullsAndNonPositive", R"({"mentioned_user_ids": [3, 0, -1, 3, null, 2.7]})",
     positiveIds({"mentioned_user_ids", "mention_user_ids"}), "[3,3,2]"},
    {"IdListAliasWhenFirstNull", R"({"mentioned_user_ids": null, "mention_user_ids": [5]})",
     positiveIds({"mentioned_user_ids", "mention_user_ids"}), "[5]"},
    {"IdListNotAnArray", R"({"mentioned_user_ids": "3"})", positiveIds("mentioned_user_ids"), "[]"},
    {"IdListMissing", R"({})", positiveIds("mentioned_user_ids"), "[]"},
    {"IdListTextElementFails", R"({"mentioned_user_ids": [1, 2, "3"]})", positiveIds("mentioned_user_ids"),
     R"(error: "mentioned_user_ids"[2]: expected a number, got a string)"},
    {"IdListOutOfRangeElementFails", R"({"mentioned_user_ids": [1e20]})", positiveIds("mentioned_user_ids"),
     R"(error: "mentioned_user_ids"[0]: expected a number within the 64-bit integer range, got 1e+20)"},
    {"RecordListSkipsNonObjects", R"({"items": [{"id": 1}, "x", 4, null, {"id": 2}]})", recordIds("items"), "[1,2]"},
    {"RecordListBadRecordFailsAll", R"({"items": [{"id": 1}, "x", {"id": "2"}]})", recordIds("items"),
     R"(error: "items"[2]: "id": expected a number, got a string)"},
    {"RecordListNotAnArray", R"({"items": {"id": 1}})", recordIds("items"), "[]"},
};

// An empty fixture that exists to carry a ReadCase; every row of kReadCases becomes a test of its
// own, so one failing row does not hide the others.
class ReaderRules : public testing::TestWithParam<ReadCase>
{
};

TEST_P(ReaderRules, ReadGivesExpectedValueOrFailure)
{
    const ReadCase &c = GetParam();
    // The expected text is decoded as UTF-8 because some rows hold Chinese characters. The JSON
    // source is added to the failure output to identify the input.
    EXPECT_EQ(outcome(parseObject(c.json), c.read), QString::fromUtf8(c.expected)) << c.json;
}

// Names each test after its row, giving for example
// Cases/ReaderRules.ReadGivesExpectedValueOrFailure/TextMissing, which can be used as a filter to
// run that row alone.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderRules, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// JSON text has no spelling for NaN or the infinities, so the values are put into a QJsonObject
// directly instead of being parsed like the table rows.
TEST(ReaderNumbers, NonFiniteValuesAreTypeFailuresForIntegers)
{
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        const QJsonObject object{{QStringLiteral("id"), value}};
        const QString result = outcome(object, int64("id"));
        // Only the start of the message is compared; the rest holds the printed value, which
        // differs for the three inputs.
        EXPECT_TRUE(result.startsWith(QStringLiteral(R"(error: "id": expected a number within the 64-bit integer range)")))
            << result.toStdString();
        EXPECT_THROW(readInt64(QJsonValue(value)), JsonReadError);
    }
}

// The accepted doubles run from -2^63 inclusive to 2^63 exclusive. Just below 2^63 doubles are
// 1024 apart, which makes the largest one that fits 9223372036854774784; just below -2^63 they are
// 2048 apart, so the next one down is already out of range.
TEST(ReaderNumbers, BoundaryDoublesAroundTheRange)
{
    // The largest double below 2^63 fits; 2^63 itself and the first double below -2^63 do not.
    EXPECT_EQ(readInt64(QJsonValue(std::nextafter(0x1p63, 0.0))), 9223372036854774784LL);
    EXPECT_EQ(readInt64(QJsonValue(-0x1p63)), std::numeric_limits<qint64>::min());
    EXPECT_THROW(readInt64(QJsonValue(0x1p63)), JsonReadError);
    EXPECT_THROW(readInt64(QJsonValue(std::nextafter(-0x1p63, -1e300))), JsonReadError);
    // Passed as a qint64, the maximum must stay an integer. As a double it would round up to 2^63
    // and be refused like the value two lines above.
    EXPECT_EQ(readInt64(QJsonValue(qint64(std::numeric_limits<qint64>::max()))), std::numeric_limits<qint64>::max());
    EXPECT_EQ(readInt64(QJsonValue(-0.0)), 0);
}

// The optional readers turn null or undefined into nullopt, while the plain ones throw. That is
// stricter than ObjectReader, whose text and int64 answer a null with the fallback.
TEST(ReaderValues, SingleValueReadersTreatNullByForm)
{
    EXPECT_EQ(readOptionalInt64(QJsonValue()), std::nullopt);
    EXPECT_EQ(readOptionalText(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(readOptionalNumber(QJsonValue()), std::nullopt);
    EXPECT_THROW(readInt64(QJsonValue()), JsonReadError);
    EXPECT_THROW(readText(QJsonValue()), JsonReadError);
    EXPECT_THROW(readNumber(QJsonValue(QStringLiteral("1"))), JsonReadError);
    EXPECT_EQ(readText(QJsonValue(QStringLiteral("a"))), QStringLiteral("a"));
    EXPECT_EQ(readNumber(QJsonValue(1.25)), 1.25);
}

TEST(ReaderValues, ValueGivesFirstNonNullAliasForOneOffRules)
{
    // e.g. a leave time that may be a text or a number
    const ObjectReader reader(parseObject(R"({"left_at": null, "leaved_at": "null", "leave_at": 5})"));
    // The null "left_at" is passed over, but "leaved_at" holds the four-letter text "null", which
    // is a string and not a JSON null. It therefore wins, and the 5 under the last alias is not
    // reached.
    const QJsonValue value = reader.value({"left_at", "leaved_at", "leave_at"});
    ASSERT_TRUE(value.isString());
    EXPECT_EQ(value.toString(), QStringLiteral("null"));
    // When no alias has a usable value the result is undefined, even though "left_at" is there as
    // a null, so callers have one absent state to test for.
    EXPECT_TRUE(reader.value({"left_at", "missing"}).isUndefined());
}

TEST(ReaderBodies, BodyOfTheWrongShapeIsRefused)
{
    const QJsonDocument list = QJsonDocument::fromJson(R"([{"id": 1}])");
    const QJsonDocument object = QJsonDocument::fromJson(R"({"id": 1})");

    // Gives the failure's message, or "no failure" when the call returns normally, so a missing
    // exception shows up as an ordinary text mismatch.
    const auto message = [](const auto &call) -> std::string {
        try {
            call();
        } catch (const JsonReadError &error) {
            return error.what();
        }
        return "no failure";
    };
    EXPECT_EQ(message([&] { requireObject(list); }), "expected an object, got an array");
    EXPECT_EQ(message([&] { requireObject(QJsonValue(list.array())); }), "expected an object, got an array");
    EXPECT_EQ(message([&] { requireObject(QJsonValue(QStringLiteral("OK"))); }), "expected an object, got a string");
    // A default-constructed document holds neither an object nor an array and is reported as
    // nothing, whereas a null QJsonValue is reported as null.
    EXPECT_EQ(message([&] { requireObject(QJsonDocument()); }), "expected an object, got nothing");
    EXPECT_EQ(message([&] { requireArray(object); }), "expected an array, got an object");
    EXPECT_EQ(message([&] { requireArray(QJsonValue()); }), "expected an array, got null");

    // With the right shape, the functions return the object or array itself, ready to be read
    // further.
    EXPECT_EQ(ObjectReader(requireObject(object)).int64("id"), 1);
    EXPECT_EQ(requireArray(list).size(), 1);
}

// A top-level list has no key, so the failure path starts with the bare index: [2] is put before
// the "id" part that recordId's own read produced.
TEST(ReaderBodies, TopLevelListFailureNamesTheIndex)
{
    const QJsonArray body = requireArray(QJsonDocument::fromJson(R"([{"id": 1}, {"id": 2}, {"id": false}])"));
    try {
        readObjectList(body, recordId);
        // Reached only if the read did not throw. FAIL also returns from the test, so the second
        // half does not run in that case.
        FAIL() << "a bad element must fail the list";
    } catch (const JsonReadError &error) {
        EXPECT_EQ(error.message(), QStringLiteral(R"([2]: "id": expected a number, got a boolean)"));
    }
    const QJsonArray good = requireArray(QJsonDocument::fromJson(R"([{"id": 1}, 3, {"id": 2}])"));
    // The 3 is skipped without an error, because being no object is not a failure; only an object
    // with a bad field is.
    EXPECT_EQ(readObjectList(good, recordId), (QList<qint64>{1, 2}));
}

// Traces one failure through two lists. The first group reads cleanly; the second has no
// "members", so "items" is used, where {} passes and {"name": 1} throws. The inner list adds
// "items"[1] and the outer one "groups"[1], so the path names the aliases that really supplied the
// values, not the first ones asked for.
TEST(ReaderBodies, NestedListsPrefixEveryLevel)
{
    const auto readGroup = [](const QJsonObject &group) {
        return ObjectReader(group).objectList({"members", "items"}, [](const QJsonObject &member) {
            return ObjectReader(member).text({"display_name", "full_name", "name"});
        });
    };
    const QJsonObject body = parseObject(R"({"groups": [{"members": [{"name": "a"}]}, {"items": [{}, {"name": 1}]}]})");
    try {
        ObjectReader(body).objectList("groups", readGroup);
        FAIL() << "the bad member must fail the read";
    } catch (const JsonReadError &error) {
        EXPECT_EQ(error.message(), QStringLiteral(R"("groups"[1]: "items"[1]: "name": expected a string, got a number)"));
    }
}

// Four aliases are the limit. A fifth throws std::invalid_argument, which a handler for
// JsonReadError does not catch, so a wrong call is not mistaken for bad input data.
TEST(ReaderKeys, TooManyAliasesIsAProgrammingError)
{
    EXPECT_NO_THROW(Keys({"a", "b", "c", "d"}));
    EXPECT_THROW(Keys({"a", "b", "c", "d", "e"}), std::invalid_argument);
}

} // namespace
