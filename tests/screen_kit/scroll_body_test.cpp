// The scroll body of the pages: what scrolls shows the page's own background, not a fill of its own.

#include "screen_kit/scroll_body.h"

#include "support/qt_print.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velmora::kit::scroll_body_test {
namespace {

// A page that paints its own background, as the IM pages do, in a colour no palette uses.
class PaintedPage : public QWidget
{
public:
    static constexpr QColor kColour{0x12, 0x9e, 0x5a};

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kColour); }
};

TEST(ImScrollBodyTest, ThePageBackgroundShowsThroughTheScrolledContent)
{
    PaintedPage page;
    auto *content = new QWidget;
    content->setMinimumHeight(600); // taller than the page: the area scrolls
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = scrollBody(content);
    layout->addWidget(scroll);
    page.resize(240, 320);
    page.show();

    EXPECT_EQ(scroll->widget(), content);
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(content->width(), scroll->viewport()->width()); // resized to the area's width
    EXPECT_FALSE(content->autoFillBackground());
    EXPECT_FALSE(scroll->viewport()->autoFillBackground());
    const QImage shot = page.grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), PaintedPage::kColour);
}

} // namespace
} // namespace velmora::kit::scroll_body_test
