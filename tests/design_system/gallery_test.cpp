// Renders the components into PNG files under <build>/tests/design_system/gallery/ for review, and
// compares each with its reviewed reference in docs/screenshots/design-system.

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_root_canvas_stack.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/app_wordmark.h"
#include "design_system/components/auth_page_scaffold.h"
#include "design_system/components/meeting_bottom_sheet_shell.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/network_image.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/pull_to_refresh.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/status_tag.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/two_line_row_delegate.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"
#include "design_system/utils/ui_language.h"
#include "design_system/widget_test_helpers.h"
#include "design_system/reference_image.h"
#include "support/manual_time_source.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora;
using namespace velmora::design;
using velmora::testing::collectInto;
using velmora::testing::waitUntil;

namespace {

QString galleryDir()
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Saves the widget's rendering and compares it with its reference.
void save(QWidget &widget, const QString &name)
{
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(QDir(galleryDir()).filePath(name))) << name.toStdString();
    velmora::testing::expectMatchesReference(image, name);
}

// The phone-sized window every screen of the gallery sits in: canvas, page, modal layer, snackbars.
struct Phone
{
    Phone()
    {
        root.resize(414, 736);
        canvas = new AppRootCanvasStack(nullptr, &root);
        canvas->setGeometry(root.rect());
        modals = new design::ModalHost(&root);
        messenger = new SnackBarMessenger(&root);
    }
    void setPage(QWidget *page)
    {
        canvas->setChild(page);
        root.show();
    }

    QWidget root;
    AppRootCanvasStack *canvas;
    design::ModalHost *modals;
    SnackBarMessenger *messenger;
};

QWidget *settingsBody()
{
    const AppTheme &theme = currentTheme();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(12);
    column->addWidget(new StyledLabel(QStringLiteral("通用设置"), theme.text.headlineMedium));
    column->addWidget(new StyledLabel(QStringLiteral("语言、代理与通知。Language, proxy and notifications."),
                                      theme.text.bodyMedium));
    auto *tags = new QHBoxLayout;
    tags->setSpacing(8);
    tags->addWidget(new StatusTag(QStringLiteral("已签署"), StatusTagVariant::success));
    tags->addWidget(new StatusTag(QStringLiteral("待签署"), StatusTagVariant::warning));
    tags->addWidget(new StatusTag(QStringLiteral("已驳回"), StatusTagVariant::danger));
    tags->addWidget(new StatusTag(QStringLiteral("草稿"), StatusTagVariant::neutral));
    tags->addWidget(new StatusTag(QStringLiteral("VERIFIED"), StatusTagVariant::info));
    tags->addStretch(1);
    column->addLayout(tags);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new ThemeButton(ButtonVariant::filled, QStringLiteral("保存设置")));
    buttons->addWidget(new ThemeButton(ButtonVariant::outlined, QStringLiteral("恢复默认")));
    auto *disabled = new ThemeButton(ButtonVariant::filled, QStringLiteral("保存中..."));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    column->addLayout(buttons);
    column->addWidget(new StyledLabel(QStringLiteral("标签 label-medium · 说明 body-small"), theme.text.labelMedium));
    column->addStretch(1);
    return body;
}

class GalleryTest : public ::testing::Test
{
public:
    void SetUp() override { setChineseUiProbe([] { return true; }); }
    void TearDown() override { setChineseUiProbe({}); }

    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
};

TEST_F(GalleryTest, ChineseTextHasAFont)
{
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "install fonts-wqy-microhei";
    EXPECT_TRUE(iconFontAvailable()) << "install fonts-material-design-icons-iconfont";
}

TEST_F(GalleryTest, ThemeAndTypeScale)
{
    const AppTheme &theme = currentTheme();
    QImage image(414, 736, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFFF7F8FA));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::pair<const char *, QColor> roles[] = {
        {"primary", theme.colors.primary}, {"secondary", theme.colors.secondary},
        {"primaryContainer", theme.colors.primaryContainer}, {"tertiary", theme.colors.tertiary},
        {"error", theme.colors.error}, {"surface", theme.colors.surface},
        {"onSurface", theme.colors.onSurface}, {"onSurfaceVariant", theme.colors.onSurfaceVariant},
        {"outline", theme.colors.outline}, {"inverseSurface", theme.colors.inverseSurface},
        {"surfaceContainerLow", theme.colors.surfaceContainerLow}, {"highest", theme.colors.surfaceContainerHighest},
    };
    int i = 0;
    for (const auto &[name, colour] : roles) {
        const QRectF swatch(12 + (i % 4) * 100, 12 + (i / 4) * 56, 92, 30);
        painter.setPen(QColor(0xFFE5E7EB));
        painter.setBrush(colour);
        painter.drawRoundedRect(swatch, 6, 6);
        StyledText(QString::fromLatin1(name), theme.text.labelSmall, 1).paint(painter, swatch.bottomLeft() + QPointF(0, 2), 92);
        ++i;
    }
    const std::pair<const char *, TextStyle> scale[] = {
        {"headline-large 标题", theme.text.headlineLarge}, {"headline-medium 标题", theme.text.headlineMedium},
        {"headline-small 标题", theme.text.headlineSmall}, {"title-large 会议", theme.text.titleLarge},
        {"title-medium 会议", theme.text.titleMedium}, {"title-small 会议", theme.text.titleSmall},
        {"body-large 正文内容", theme.text.bodyLarge}, {"body-medium 正文内容", theme.text.bodyMedium},
        {"body-small 说明文字", theme.text.bodySmall}, {"label-large 标签", theme.text.labelLarge},
        {"label-medium 标签", theme.text.labelMedium}, {"label-small 标签", theme.text.labelSmall},
    };
    qreal y = 190;
    for (const auto &[name, style] : scale) {
        StyledText(QString::fromUtf8(name), style, 1).paint(painter, QPointF(16, y), 380);
        y += style.lineHeight() + 6;
    }
    const Icon icons[] = {Icon::home, Icon::explore, Icon::forum, Icon::videoCall, Icon::verifiedUser,
                          Icon::groupsOutlined, Icon::arrowBack, Icon::search, Icon::refresh, Icon::brokenImage};
    int x = 16;
    for (Icon icon : icons) {
        paintIcon(painter, QRectF(x, y + 8, 32, 32), icon, theme.colors.primary, 24);
        x += 38;
    }
    y += 56;
    const QRectF card(16, y, 180, 90);
    paintBoxDecoration(painter, card, AppShadows::elevatedCard(Qt::white, QColor(0xFFE5E7EB), 14, Brightness::light));
    StyledText(QStringLiteral("合同卡片阴影"), theme.text.titleMedium).paint(painter, card.topLeft() + QPointF(16, 16), 150);
    const QRectF darkCard(218, y, 180, 90);
    painter.fillRect(QRectF(206, y - 12, 204, 114), QColor(0xFF0F172A));
    paintBoxDecoration(painter, darkCard,
                       AppShadows::elevatedCard(QColor(0xFF1E293B), QColor(0xFF334155), 14, Brightness::dark));
    StyledText(QStringLiteral("深色主题"), AppTheme::dark().text.titleMedium)
        .paint(painter, darkCard.topLeft() + QPointF(16, 16), 150);
    painter.end();
    ASSERT_TRUE(image.save(QDir(galleryDir()).filePath(QStringLiteral("theme.png"))));
    velmora::testing::expectMatchesReference(image, QStringLiteral("theme.png"));
}

TEST_F(GalleryTest, SettingsPageWithStandardSnackBar)
{
    Phone phone;
    phone.setPage(new PageScaffold(new AppTopBar(QStringLiteral("设置")), settingsBody()));
    AppSnackBar::showWithMessenger(phone.messenger, QStringLiteral("已保存（演示）"));
    save(phone.root, QStringLiteral("page_scaffold_snackbar.png"));
}

TEST_F(GalleryTest, EmphasisSnackBar)
{
    Phone phone;
    phone.setPage(new PageScaffold(new AppTopBar(QStringLiteral("消息")), settingsBody()));
    AppSnackBar::showWithMessenger(phone.messenger, QStringLiteral("该群聊已被解散"), {.style = AppSnackBarStyle::emphasis});
    save(phone.root, QStringLiteral("snackbar_emphasis.png"));
    phone.messenger->showPlain(QStringLiteral("发送失败，请重试"));
    save(phone.root, QStringLiteral("snackbar_plain.png"));
}

TEST_F(GalleryTest, ConfirmDialogs)
{
    Phone phone;
    auto *page = new PageScaffold(new AppTopBar(QStringLiteral("会话设置")), settingsBody());
    phone.setPage(page);
    std::optional<bool> answer;
    collectInto(AppConfirmDialog::show(page, QStringLiteral("删除会话"),
                                       QStringLiteral("删除后，该会话的聊天记录将从本机移除，且无法恢复。确定要删除吗？"),
                                       {.destructive = true}),
                answer);
    save(phone.root, QStringLiteral("confirm_dialog_destructive.png"));
    phone.modals->dismissAll();
    setChineseUiProbe([] { return false; });
    collectInto(AppConfirmDialog::show(page, QStringLiteral("Leave the meeting?"),
                                       QStringLiteral("A long message scrolls while the buttons stay in view. ").repeated(40)),
                answer);
    save(phone.root, QStringLiteral("confirm_dialog_long_english.png"));
    phone.modals->dismissAll();
    velmora::testing::flushEvents();
}

TEST_F(GalleryTest, BottomSheetWithMeetingShell)
{
    Phone phone;
    phone.setPage(new PageScaffold(new AppTopBar(QStringLiteral("会议")), settingsBody()));
    QList<QWidget *> rows;
    for (const char *text : {"云端录制记录", "共享屏幕", "会议设置", "邀请成员"}) {
        auto *row = new ThemeButton(ButtonVariant::outlined, QString::fromUtf8(text));
        rows << row;
    }
    auto *shell = new MeetingBottomSheetShell(QStringLiteral("更多"), currentTheme().text.titleMedium, rows,
                                              QMargins(16, 8, 16, 8));
    std::optional<std::any> result;
    collectInto(phone.modals->showSheet(shell), result);
    save(phone.root, QStringLiteral("bottom_sheet.png"));
    phone.modals->dismissAll();
    velmora::testing::flushEvents();
}

TEST_F(GalleryTest, FeatureListWithRefreshingRows)
{
    Phone phone;
    auto *list = new PullToRefreshList([]() -> QCoro::Task<> { co_await async::delay(10s); });
    auto *model = new QStandardItemModel(list);
    for (int i = 0; i < 10000; ++i) {
        auto *item = new QStandardItem(QStringLiteral("客户 %1 · 上海示例科技有限公司").arg(i + 1));
        item->setData(QStringLiteral("最近联系：2026-12-%1 · 合同 %2 份").arg(1 + i % 28).arg(i % 7),
                      TwoLineRowDelegate::SubtitleRole);
        model->appendRow(item);
    }
    list->setItemDelegate(new TwoLineRowDelegate(list));
    list->setModel(model);
    auto *fab = new ThemeButton(ButtonVariant::filled, QStringLiteral("新建"));
    fab->setLeadingIcon(Icon::add);
    phone.setPage(new FeatureListScaffold(QStringLiteral("客户管理"), list, {}, fab));
    list->doItemsLayout();
    async::fireAndForget(list->pullToRefresh()->refresh(), "gallery");
    save(phone.root, QStringLiteral("feature_list_refreshing.png"));
    time.advance(10s); // the refresh ends within the test
}

TEST_F(GalleryTest, AuthPageWithWordmark)
{
    Phone phone;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(16);
    auto *mark = new AppWordmark(40, 260);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(new StyledLabel(QStringLiteral("欢迎回来，请登录您的账号"), currentTheme().text.titleMedium));
    column->addWidget(new ThemeButton(ButtonVariant::filled, QStringLiteral("登录")));
    column->addWidget(new ThemeButton(ButtonVariant::outlined, QStringLiteral("注册新账号")));
    auto *corner = new ThemeButton(ButtonVariant::text, QStringLiteral("EN"));
    phone.setPage(new AuthPageScaffold(body, {.maxContentWidth = 400, .alignment = Qt::AlignCenter,
                                              .padding = QMargins(16, 0, 16, 0), .corner = corner}));
    save(phone.root, QStringLiteral("auth_page.png"));
}

// Serves a generated picture for any https URL.
class PictureLoader : public ImageLoader
{
public:
    QCoro::Task<QByteArray> fetch(QUrl url, qint64) override
    {
        co_await async::delay(10ms);
        if (url.path().contains(QLatin1String("missing")))
            throw std::runtime_error("404");
        QImage image(640, 360, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 640, 360);
        gradient.setColorAt(0, QColor(0xFF246BFD));
        gradient.setColorAt(1, QColor(0xFF22C55E));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        co_return bytes;
    }
};

TEST_F(GalleryTest, NetworkImageStates)
{
    ImageCache::instance().clear();
    auto loader = std::make_shared<PictureLoader>();
    QWidget panel;
    panel.resize(414, 200);
    panel.setStyleSheet(QStringLiteral("background: #F7F8FA"));
    panel.setAutoFillBackground(true);
    auto *row = new QHBoxLayout(&panel);
    NetworkImage *loading = new NetworkImage(loader);
    NetworkImage *loaded = new NetworkImage(loader);
    NetworkImage *failed = new NetworkImage(loader);
    for (NetworkImage *image : {loading, loaded, failed}) {
        image->setFixedSize(120, 120);
        image->setCornerRadius(8);
        row->addWidget(image);
    }
    failed->setFailureText(QStringLiteral("[图片加载失败]"), currentTheme().text.bodySmall);
    panel.show();
    loaded->setUrl(QStringLiteral("https://cdn.example.test/photo.jpg"));
    failed->setUrl(QStringLiteral("https://cdn.example.test/missing.jpg"));
    time.advance(10ms);
    ASSERT_TRUE(waitUntil([&] { return loaded->state() == NetworkImage::State::loaded; }));
    ASSERT_TRUE(waitUntil([&] { return failed->state() == NetworkImage::State::failed; }));
    loading->setUrl(QStringLiteral("https://cdn.example.test/slow.jpg"));
    save(panel, QStringLiteral("network_image_states.png"));
    time.advance(10ms);
    waitUntil([&] { return loading->state() != NetworkImage::State::loading; });
}

TEST_F(GalleryTest, DarkCanvas)
{
    ScopedTheme dark(AppTheme::dark());
    Phone phone;
    phone.setPage(new PageScaffold(new AppTopBar(QStringLiteral("设置")), settingsBody()));
    save(phone.root, QStringLiteral("dark_canvas.png"));
}

} // namespace
