// Renders one row of every kind, as the conversation list shows them, to
// <build>/tests/features/im/widgets/gallery/im_chat_rows.png for review.

#include "design_system/components/app_root_canvas_stack.h"
#include "design_system/components/network_image.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/image_loader.h"
#include "design_system/widget_test_helpers.h"
#include "features/im/widgets/im_chat_list_view.h"
#include "im_chat_row_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::im;

namespace {

// A picture with a little drawing in it, served at once.
class GalleryLoader : public design::ImageLoader
{
public:
    // Both arguments are ignored, so each row that asks for a picture gets the same drawing. The
    // body awaits nothing, so no clock has to be moved.
    QCoro::Task<QByteArray> fetch(QUrl, qint64) override
    {
        QImage image(QSize(800, 500), QImage::Format_RGB32);
        image.fill(QColor(0xFF8FB3E8));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xFFFFD166));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(600, 140), 70, 70);
        painter.setBrush(QColor(0xFF3A7D44));
        painter.drawPolygon(QPolygonF({QPointF(0, 500), QPointF(300, 220), QPointF(560, 500)}));
        // Ends painting before the image is encoded; the painter would otherwise stay active on it
        // until the coroutine returns.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        co_return bytes;
    }
};

TEST(ImChatRowsGallery, RendersEveryRowKind)
{
    // The cache is shared by the process, so a picture kept from an earlier test could appear in
    // place of the drawing.
    design::ImageCache::instance().clear();
    design::setDefaultImageLoader(std::make_shared<GalleryLoader>());

    QWidget page;
    page.resize(414, 4000);
    auto *canvas = new design::AppRootCanvasStack(nullptr, &page);
    canvas->setGeometry(page.rect());
    auto *list = new ImChatListView(&page);
    list->setGeometry(page.rect());
    // The list builds rows near its viewport. A tall page and an equal overscan get them all
    // built, which the row count near the end confirms.
    list->list()->setOverscan(4000);
    page.show();
    list->setRows(velmora::im::testing::everyRowKind());
    // Let the picture arrive and the rows settle at their measured heights.
    velmora::testing::waitUntil([&] {
        // A failed picture counts as settled too, so the wait ends on any state but loading;
        // hidden tiles are passed over.
        for (auto *image : list->findChildren<design::NetworkImage *>())
            if (image->isVisible() && image->state() == design::NetworkImage::State::loading)
                return false;
        return true;
    });
    velmora::testing::flushEvents();
    design::VirtualListView *view = list->list();
    // The bottom of the last row plus 8 px: a last row at 2900 that is 60 high gives a page of
    // 2968.
    const int height = int(view->rowTop(view->rowCount() - 1) + view->rowHeight(view->rowCount() - 1)) + 8;
    // The page has no layout, so the canvas and the list must be given the new size by hand.
    page.resize(414, height);
    canvas->setGeometry(page.rect());
    list->setGeometry(page.rect());
    velmora::testing::flushEvents();

    const QImage image = page.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gallery"));
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(QDir(dir).filePath(QStringLiteral("im_chat_rows.png"))));
    EXPECT_EQ(view->builtRowCount(), view->rowCount());
    design::setDefaultImageLoader(nullptr);
}

} // namespace
