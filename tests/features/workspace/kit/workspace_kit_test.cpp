#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "features/workspace/kit/proportional_box.h"
#include "features/workspace/kit/chip_row.h"
#include "features/workspace/kit/fixed_format.h"
#include "features/workspace/kit/progress_views.h"
#include "features/workspace/kit/text_pair.h"
#include "support/active_language.h"
#include "support/run_queued_turns.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using velmora::testing::ActiveLanguage;

TEST(FixedHalfUpFormatTest, RoundsTiesToTheLargerOnTheExactValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        int decimals;
        const char *expected;
    } cases[] = {
        {56.5, 0, "57"},       // printf: "56"
        {1.25, 1, "1.3"},      // printf: "1.2"
        {0.125, 2, "0.13"},    // printf: "0.12"
        {2.5, 0, "3"},
        {8.45, 2, "8.45"},
        {5.8, 2, "5.80"},
        {3.0, 1, "3.0"},
        {140000, 0, "140000"}, // no grouping
        {1.005, 2, "1.00"},    // stored just below 1.005
        {9.995, 2, "9.99"},    // likewise
        {99.95, 1, "100.0"},   // stored just above: the carry adds a digit
        {0.4, 0, "0"},
        {0, 2, "0.00"},
        {-0.0, 1, "0.0"},      // no minus sign on zero
        {-0.5, 0, "0"},        // the larger of -1 and 0
        {-1.5, 0, "-1"},
        {-1.25, 1, "-1.2"},
        {-1.26, 1, "-1.3"},
        {-0.04, 1, "0.0"},
        {1e21, 0, "1000000000000000000000"},
        {5e-324, 3, "0.000"},  // the smallest subnormal
        {2.5, -3, "3"},        // decimals below 0 count as 0
        {nan, 2, "NaN"},
        {inf, 2, "Infinity"},
        {-inf, 0, "-Infinity"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatFixedHalfUp(c.value, c.decimals), QString::fromLatin1(c.expected))
            << c.value << " to " << c.decimals;
}

TEST(FixedHalfUpFormatTest, EveryTieGoesToTheLargerNeighbour)
{
    // Quarters are exact in binary, so n + 0.25 to one decimal is a true tie between two tenths.
    const auto tenthsText = [](int tenths) {
        const QString sign = tenths < 0 ? u"-"_s : QString();
        return sign + QString::number(std::abs(tenths) / 10) + u'.' + QString::number(std::abs(tenths) % 10);
    };
    for (int n = -40; n <= 40; ++n) {
        EXPECT_EQ(formatFixedHalfUp(n + 0.5, 0), QString::number(n + 1)) << n << ".5";
        EXPECT_EQ(formatFixedHalfUp(n + 0.25, 1), tenthsText(10 * n + 3)) << n << ".25";
    }
}

TEST(TextPairTest, FollowsTheActiveLanguageAndKeepsWhatWasTypedAndChosen)
{
    ActiveLanguage language("zh");
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    TranslatedTexts texts;
    design::StyledLabel *title = texts.label({u"合同中心"_s, u"Contracts"_s}, {}, &page);
    auto *field = new QLineEdit(&page);
    const QList<TextPair> segments = {{u"基准情景"_s, u"Base case"_s}, {u"压力情景"_s, u"Stress case"_s}};
    auto *segmented = new design::SegmentedButton({}, 0, {}, &page);
    texts.bind([segmented, segments] {
        QStringList labels;
        for (const TextPair &segment : segments)
            labels.append(segment.text());
        segmented->setLabels(labels);
    });
    auto *chips = new ChipRow({u"全部"_s, u"未读"_s}, 0, {}, {}, &page);
    texts.bind([chips] { chips->setLabels({TextPair(u"全部"_s, u"All"_s).text(), TextPair(u"未读"_s, u"Unread"_s).text()}); });
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(segmented);
    layout->addWidget(chips);

    EXPECT_EQ(title->text(), u"合同中心");
    EXPECT_EQ(segmented->labels(), (QStringList{u"基准情景"_s, u"压力情景"_s}));
    QTest::keyClicks(field, u"draft 7"_s);
    segmented->setSelected(1);
    chips->setSelected(1);

    language.use("en");
    texts.apply();
    EXPECT_EQ(title->text(), u"Contracts");
    EXPECT_EQ(segmented->labels(), (QStringList{u"Base case"_s, u"Stress case"_s}));
    EXPECT_EQ(chips->chipAt(1)->text(), u"Unread");
    EXPECT_EQ(field->text(), u"draft 7");
    EXPECT_EQ(segmented->selected(), 1);
    EXPECT_EQ(chips->selected(), 1);
    EXPECT_EQ(TextPair(u"IM"_s).text(), u"IM");
}

TEST(TextPairTest, ABindingOutlivedByItsLabelDoesNothing)
{
    TranslatedTexts texts;
    auto *label = texts.label({u"中"_s, u"en"_s}, {});
    delete label;
    texts.apply(); // must not touch the deleted label
    EXPECT_EQ(texts.size(), 1);
}

TEST(ChipRowTest, EveryTapNotifiesAlsoOnTheSelectedChip)
{
    QList<int> taps;
    ChipRow row({u"a"_s, u"b"_s, u"c"_s}, 1, [&taps](int index) { taps.append(index); });
    row.resize(300, 40);
    QTest::mouseClick(row.chipAt(1), Qt::LeftButton);
    QTest::mouseClick(row.chipAt(1), Qt::LeftButton);
    QTest::mouseClick(row.chipAt(2), Qt::LeftButton);
    EXPECT_EQ(taps, (QList<int>{1, 1, 2}));
    EXPECT_EQ(row.selected(), 1); // the page decides
    EXPECT_TRUE(row.chipAt(1)->isSelectedChip());
    EXPECT_EQ(row.chipAt(7), nullptr);
}

TEST(ProgressGeometryTest, ClampsToTheTrack)
{
    const struct
    {
        qreal progress;
        qreal fill;
        qreal sweep;
    } cases[] = {{0.35, 35, 126}, {1.0, 100, 360}, {1.7, 100, 360}, {-0.2, 0, 0}, {std::nan(""), 0, 0}, {0.9, 90, 324}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(progressFillWidth(c.progress, 100), c.fill) << c.progress;
        EXPECT_NEAR(progressSweepDegrees(c.progress), c.sweep, 1e-9) << c.progress;
    }
    EXPECT_EQ(progressFillWidth(0.5, -10), 0);
}

TEST(ProportionalBoxTest, HeightFollowsTheWidth)
{
    const struct
    {
        qreal ratio;
        int width;
        int height;
    } cases[] = {{1.02, 180, 176}, {0.92, 180, 196}, {2.0, 101, 51}, {1.0, -5, 0}, {0.0, 10, 1000}};
    for (const auto &c : cases)
        EXPECT_EQ(ProportionalBox::heightFor(c.ratio, c.width), c.height) << c.ratio << " " << c.width;

    QWidget holder;
    auto *layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new ProportionalBox(0.5, &holder);
    layout->addWidget(box);
    layout->addStretch(1);
    holder.resize(120, 600);
    holder.show();
    ASSERT_TRUE(velmora::testing::runQueuedTurns()); // laid out
    EXPECT_EQ(box->size(), QSize(120, 240));
}

} // namespace
} // namespace velmora::workspace
