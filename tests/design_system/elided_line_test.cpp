// One-line elision: what fits is kept whole, what does not ends in "…" within the width, a surrogate
// pair is never split, and a text of megabytes is cut to a start that fills the line.

#include "design_system/utils/styled_text.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::design {
namespace {

TEST(ElidedLine, KeepsWhatFitsAndCutsTheRestWithinTheWidth)
{
    const QFontMetricsF metrics(QFont(u"sans"_s, 13));
    const QString woman = u"👩"_s;
    QString joined; // one endless emoji sequence
    while (joined.size() < 40'000)
        joined += woman + QChar(0x200D);
    struct Case
    {
        const char *what;
        QString text;
        qreal width;
        bool cut;
    };
    const Case cases[] = {
        {"short", u"你好 bob"_s, 300, false},
        {"empty", QString(), 300, false},
        {"wider than the line", QString(200, u'x'), 300, true},
        {"megabytes", QString(3'000'000, u'x'), 300, true},
        {"megabytes of one word of wide letters", QString(1'000'000, u'中'), 300, true},
        {"joined emoji", joined, 300, true},
        {"emoji wider than the line", QString(woman).repeated(200), 300, true},
        {"no room", u"abc"_s, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = elidedLine(metrics, c.text, c.width);
        if (!c.cut) {
            EXPECT_EQ(line, c.text);
            continue;
        }
        EXPECT_LE(metrics.horizontalAdvance(line), c.width + 1);
        EXPECT_LT(line.size(), qsizetype(c.width) + 8);
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith(QChar(0x2026)));
            EXPECT_FALSE(line.at(line.size() - 2).isHighSurrogate());
            EXPECT_TRUE(c.text.startsWith(line.chopped(1)));
        }
    }
}

} // namespace
} // namespace velmora::design
