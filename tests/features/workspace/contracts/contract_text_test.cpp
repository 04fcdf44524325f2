/*
 * Checks two text helpers against tables of input and expected output: upperLatin, which raises
 * the letters a to z and leaves other characters alone, and splitAtFirstSpace, which cuts a line
 * in two.
 */
#include "features/workspace/contracts/contract_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

TEST(ContractTextTest, UpperCasingTouchesLatinLettersOnly)
{
    // Full-width letters, ß and é must come back as they went in; QString::toUpper would change
    // them, for example ß to SS.
    const struct
    {
        QString text;
        QString upper;
    } cases[] = {{u"Section 2.3"_s, u"SECTION 2.3"_s},
                 {u"第 2.3 节"_s, u"第 2.3 节"_s},
                 {u"Veritrace transaction ID"_s, u"VERITRACE TRANSACTION ID"_s},
                 {u"Historical"_s, u"HISTORICAL"_s},
                 {u"维证交易号"_s, u"维证交易号"_s},
                 {u"ｆｕｌｌ-width, Straße, été"_s, u"ｆｕｌｌ-WIDTH, STRAßE, éTé"_s},
                 {QString(), QString()}};
    for (const auto &c : cases)
        EXPECT_EQ(upperLatin(c.text), c.upper) << c.text.toStdString();
}

TEST(ContractTextTest, ALineSplitsAtItsFirstSpace)
{
    // The rest keeps its space, so lead + rest gives the line back. Without a space the whole line
    // is the lead.
    const struct
    {
        QString text;
        QString lead;
        QString rest;
    } cases[] = {{u"You modified Section 2.3"_s, u"You"_s, u" modified Section 2.3"_s},
                 {u"您修改了第 2.3 节"_s, u"您修改了第"_s, u" 2.3 节"_s},
                 {u"法务部批准了第 1.0 节"_s, u"法务部批准了第"_s, u" 1.0 节"_s},
                 {u"NoSpace"_s, u"NoSpace"_s, QString()},
                 {u" leading"_s, QString(), u" leading"_s}};
    for (const auto &c : cases) {
        const LeadAndRest parts = splitAtFirstSpace(c.text);
        EXPECT_EQ(parts.lead, c.lead) << c.text.toStdString();
        EXPECT_EQ(parts.rest, c.rest) << c.text.toStdString();
    }
}

} // namespace
} // namespace velmora::workspace
