// Renders every control of the bars, finance blocks and form and list controls to PNG files under
// gallery/design_controls beside the test program, for a person to review, and compares each with its
// reviewed reference in docs/screenshots/design-system (controls_<name>.png).

#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/bounded_wrap.h"
#include "design_system/components/chart_placeholders.h"
#include "design_system/components/content_cards.h"
#include "design_system/components/contract_card.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/finance_blocks.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/or_divider.h"
#include "design_system/components/section_headers.h"
#include "design_system/components/status_tag.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/underline_tab_row.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/ui_language.h"
#include "design_system/reference_image.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora::design;

namespace {

// Builds pages of real controls, renders each to a PNG and compares the picture with a stored
// reference. A test fills a GalleryPage from top to bottom, calls render, which lays the page out
// at this fixed width and saves it, and hands the image to expectRendered under the same name.
// Language, theme and focus all change the picture, so they are set before the controls they
// affect are built or, for focus, in the callback that render runs last. A change to a text, a
// size or the order of views here changes the picture and so needs a new reference.
constexpr int kWindowWidth = 414;

// Creates the folder on each call, missing parents included. An existing folder is no error, so
// saving and checking can both ask for the path without any setup step.
QString controlsGalleryDir()
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gallery/design_controls"));
    QDir().mkpath(dir);
    return dir;
}

// A phone-wide page on the root canvas colour; `fill` adds the views.
class GalleryPage : public QWidget
{
public:
    // The colour is read with its alpha byte, so it must be given as full ARGB. The column is
    // created with the page as its parent, which installs it as the page's layout.
    explicit GalleryPage(QRgb background = tokens::kCanvasLight)
        : m_background(QColor::fromRgba(background))
        , m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(16, 16, 16, 16);
        m_column->setSpacing(12);
        // With the width fixed, wrapped texts break at the same places in each run and only the
        // height is left to work out.
        setFixedWidth(kWindowWidth);
    }

    // The page becomes the parent of what is added and deletes it, which is why the tests create
    // views with new and do not free them.
    void add(QWidget *view) { m_column->addWidget(view); }
    void add(QLayout *layout) { m_column->addLayout(layout); }
    void caption(const QString &text)
    {
        // The text style is read from the theme current at this moment, so a theme must be set
        // before captions are added.
        auto *label = new StyledLabel(text, currentTheme().text.labelSmall.withColor(QColor(0xFF6B7280)));
        m_column->addWidget(label);
    }
    // Lets a test change the margins, which must happen before render measures the page.
    QVBoxLayout *column() const { return m_column; }

    // Lays the page out at its natural height, renders it and writes it under `name`; `prepare` runs
    // on the shown page just before it is rendered.
    QImage render(const QString &name, const std::function<void()> &prepare = {})
    {
        // Takes up spare height at the bottom, so that the views above are not pulled apart. Each
        // call adds another stretch, so a page is meant to be rendered once.
        m_column->addStretch();
        show();
        // A widget has keyboard focus only while its window is the active one, and one page shows
        // a focused field.
        QApplication::setActiveWindow(this);
        // Brings the layout up to date first, because the height asked for on the next line
        // depends on it.
        m_column->activate();
        // heightForWidth gives -1 when nothing in the column has a height that depends on its
        // width. The size hint is used in that case.
        resize(kWindowWidth, heightForWidth(kWindowWidth) > 0 ? heightForWidth(kWindowWidth) : sizeHint().height());
        // Places the children for the new size at once instead of at a later event.
        m_column->activate();
        // No control shows focus unless `prepare` gives it.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        // Runs after focus was cleared, so a focus set by the callback stays until the picture is
        // taken.
        if (prepare)
            prepare();
        // Delivers pending events, such as those that follow from a change made in the callback,
        // so the grab shows the settled state.
        QCoreApplication::processEvents();
        const QImage image = grab().toImage();
        // Saved before any comparison, so the picture is there to look at even when it differs
        // from the reference.
        image.save(QDir(controlsGalleryDir()).filePath(name + QStringLiteral(".png")));
        return image;
    }

protected:
    // Fills the whole page, because the spaces between the controls are part of the compared
    // picture too.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_background); }

private:
    QColor m_background;
    // Owned by the page as its layout, so it is not deleted here.
    QVBoxLayout *m_column;
};

// The name must be the one given to render, since it leads both to the saved file and, with
// "controls_" in front, to the reference. The assert leaves only this function, so a test with a
// second page still goes on to render it.
void expectRendered(const QImage &image, const QString &name)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(controlsGalleryDir()).filePath(name + QStringLiteral(".png")))) << name.toStdString();
    velmora::testing::expectMatchesReference(image, QStringLiteral("controls_") + name + QStringLiteral(".png"));
}

// Holds the interface language while it lives. The last scope created decides, and the end of any
// scope leaves an empty probe.
class LanguageScope
{
public:
    explicit LanguageScope(bool chinese) { setChineseUiProbe([chinese] { return chinese; }); }
    ~LanguageScope() { setChineseUiProbe({}); }
};

TEST(ControlsGallery, BottomNavigationBars)
{
    LanguageScope zh(true);
    GalleryPage page;
    // No side margins, so the bars span the full 414 pixels as they would on a phone. The captions
    // start with two spaces to stay off the edge.
    page.column()->setContentsMargins(0, 16, 0, 16);
    page.caption(QStringLiteral("  AppBottomNavBar: home selected, no unread"));
    page.add(new AppBottomNavBar(0, [](int) {}, 0));
    page.caption(QStringLiteral("  AppBottomNavBar: IM selected, 7 unread"));
    page.add(new AppBottomNavBar(2, [](int) {}, 7));
    page.caption(QStringLiteral("  AppBottomNavBar: evidence selected, 100 unread"));
    page.add(new AppBottomNavBar(4, [](int) {}, 100));
    page.caption(QStringLiteral("  ImChromeAppBottomNav: 99 unread"));
    // The counts 99 here and 100 on the English page lie on both sides of the change to "99+".
    page.add(new ImChromeAppBottomNav([](int) {}, 2, 99));
    page.caption(QStringLiteral("  ImChromeAppBottomNav: no unread"));
    page.add(new ImChromeAppBottomNav([](int) {}, 2, 0));
    expectRendered(page.render(QStringLiteral("bottom_nav_bars_zh")), QStringLiteral("bottom_nav_bars_zh"));

    // Replaces the Chinese probe although that scope is still alive. This is fine because the
    // Chinese page has already been rendered. The English bars must be created after this line.
    LanguageScope en(false);
    GalleryPage english;
    english.column()->setContentsMargins(0, 16, 0, 16);
    english.add(new AppBottomNavBar(1, [](int) {}, 1));
    english.add(new AppBottomNavBar(3, [](int) {}, 42));
    english.add(new ImChromeAppBottomNav([](int) {}, 2, 100));
    expectRendered(english.render(QStringLiteral("bottom_nav_bars_en")), QStringLiteral("bottom_nav_bars_en"));
}

TEST(ControlsGallery, FinanceBlocks)
{
    GalleryPage page;
    auto *metrics = new QWidget;
    auto *metricRow = new QHBoxLayout(metrics);
    metricRow->setContentsMargins(0, 0, 0, 0);
    // The inner rows have no margins of their own, so the spacing seen in the picture comes from
    // the card around them.
    metricRow->setSpacing(12);
    metricRow->addWidget(new FinanceMetricTile(QStringLiteral("本月回款"), QStringLiteral("¥ 1,284,000")));
    // A far longer value than in the first tile, so the picture also covers how a tile copes with
    // one.
    metricRow->addWidget(new FinanceMetricTile(QStringLiteral("应收账款"),
                                               QStringLiteral("¥ 9,876,543,210.00 (含已逾期 12 笔)")));
    // Keeps the two tiles together at the left instead of spreading them over the card.
    metricRow->addStretch();
    // This card has a tag as its trailing view. The KPI card below leaves that argument out, so
    // both header forms are covered.
    page.add(new FinanceSectionCard(QStringLiteral("核心指标"), metrics,
                                    new StatusTag(QStringLiteral("实时"), StatusTagVariant::info)));

    auto *kpis = new QWidget;
    auto *kpiColumn = new QVBoxLayout(kpis);
    kpiColumn->setContentsMargins(0, 0, 0, 0);
    kpiColumn->setSpacing(0);
    // The three rows cover a rise, a fall and no change. The fall has no percent sign, so the sign
    // of the change must be found without relying on one.
    kpiColumn->addWidget(new FinanceKpiDeltaRow(QStringLiteral("毛利率"), QStringLiteral("32.4%"), QStringLiteral("+0.2%")));
    kpiColumn->addWidget(new FinanceKpiDeltaRow(QStringLiteral("费用率"), QStringLiteral("11.8%"), QStringLiteral("-0.3")));
    kpiColumn->addWidget(new FinanceKpiDeltaRow(QStringLiteral("现金周转天数"), QStringLiteral("46"), QStringLiteral("0")));
    page.add(new FinanceSectionCard(QStringLiteral("KPI 变化（无尾部视图）"), kpis));

    auto *risks = new QWidget;
    auto *riskColumn = new QVBoxLayout(risks);
    riskColumn->setContentsMargins(0, 0, 0, 0);
    riskColumn->setSpacing(0);
    riskColumn->addWidget(new FinanceRiskRow({QStringLiteral("高"), QStringLiteral("3 笔应收账款逾期超过 90 天"),
                                              QColor(0xFFEF4444), QStringLiteral("处理"), [] {}}));
    riskColumn->addWidget(new FinanceRiskRow({QStringLiteral("中"), QStringLiteral("本季度预算执行率偏低"),
                                              QColor(0xFFF59E0B), QStringLiteral("查看"), [] {}}));
    // The one risk row without a callback, next to two that have one.
    riskColumn->addWidget(new FinanceRiskRow({QStringLiteral("低"), QStringLiteral("发票待核验"), QColor(0xFF10B981),
                                              QStringLiteral("查看"), {}}));
    page.add(new FinanceSectionCard(QStringLiteral("风险提示"), risks));

    auto *briefings = new QWidget;
    auto *briefingColumn = new QVBoxLayout(briefings);
    briefingColumn->setContentsMargins(0, 0, 0, 0);
    briefingColumn->addWidget(new FinanceBriefingTile(QStringLiteral("月度经营简报"), QStringLiteral("3 月 · 已生成"), [] {}));
    briefingColumn->addWidget(new FinanceBriefingTile(QStringLiteral("现金流预测"), QStringLiteral("未来 13 周"), [] {}));
    page.add(new FinanceSectionCard(QStringLiteral("简报"), briefings));
    expectRendered(page.render(QStringLiteral("finance_blocks")), QStringLiteral("finance_blocks"));
}

TEST(ControlsGallery, ChartPlaceholders)
{
    GalleryPage page;
    page.caption(QStringLiteral("FinanceSparklineCard (88 high)"));
    page.add(new FinanceSparklineCard(QStringLiteral("Intraday trend"), 88, std::make_shared<FinanceMiniLinePainter>()));
    page.caption(QStringLiteral("FinanceLineChartPlaceholder (86 high)"));
    auto *line = new FinanceLineChartPlaceholder;
    // The chart gets its height from the test, so the picture does not depend on a size the
    // control would choose itself.
    line->setFixedHeight(86);
    page.add(line);
    page.caption(QStringLiteral("FinanceBarChartPlaceholder (88 high)"));
    auto *bars = new FinanceBarChartPlaceholder;
    bars->setFixedHeight(88);
    page.add(bars);
    page.caption(QStringLiteral("FinanceBarChartPlaceholder (160 high)"));
    // The same chart a second time at 160 instead of 88, to show how the bars follow the height.
    auto *tall = new FinanceBarChartPlaceholder;
    tall->setFixedHeight(160);
    page.add(tall);
    expectRendered(page.render(QStringLiteral("chart_placeholders")), QStringLiteral("chart_placeholders"));
}

TEST(ControlsGallery, ButtonsAndSignInFields)
{
    // The controllers are declared before the page, so they are destroyed after it. The fields are
    // given their addresses and must not outlive them.
    TextEditingController account(QStringLiteral("zhang.wei@example.com"));
    TextEditingController password(QStringLiteral("secret12"));
    TextEditingController empty;
    GalleryPage page;
    page.add(new PrimaryButton([] {}, QStringLiteral("登录")));
    page.add(new PrimaryButton([] {}, QStringLiteral("添加"), Icon::add));
    // An empty callback stands for a button that cannot be pressed, here with the text shown while
    // saving. The secondary button below is shown in the same state.
    page.add(new PrimaryButton({}, QStringLiteral("保存中...")));
    page.add(new SecondaryButton([] {}, QStringLiteral("注册新账号")));
    page.add(new SecondaryButton({}, QStringLiteral("Disabled secondary")));
    page.add(new OrDivider(QStringLiteral("或")));
    page.add(new LabeledOutlineTextField({.label = QStringLiteral("账号"),
                                          .controller = &account,
                                          .hint = QStringLiteral("请输入账号"),
                                          .leadingIcon = Icon::person}));
    // The glyph is given by its number and cast to Icon. The view is handed to the password field
    // as its trailing view.
    auto *eye = new IconView(static_cast<Icon>(0xe8f4), QColor(0xFF757684)); // visibility
    page.add(new LabeledOutlineTextField({.label = QStringLiteral("密码"),
                                          .controller = &password,
                                          .hint = QStringLiteral("请输入密码"),
                                          .trailing = eye,
                                          .obscure = true}));
    // Kept in a variable because both the callback and the check after rendering need its line
    // edit.
    auto *focused = new LabeledOutlineTextField(
        {.label = QStringLiteral("验证码（聚焦）"), .controller = &empty, .hint = QStringLiteral("6 位数字")});
    page.add(focused);
    page.add(new LabeledField(QStringLiteral("LabeledField around any view"),
                              new StatusTag(QStringLiteral("VERIFIED"), StatusTagVariant::success)));
    // The focus is set in the callback and not before, since render clears the focus first. The
    // pointer is captured by value and stays valid while the page lives.
    const QImage image =
        page.render(QStringLiteral("buttons_and_sign_in_fields"), [focused] { focused->lineEdit()->setFocus(); });
    // Checked before the comparison, so that a window system that refuses the focus shows up as
    // such and not merely as a different picture.
    EXPECT_TRUE(focused->lineEdit()->hasFocus());
    expectRendered(image, QStringLiteral("buttons_and_sign_in_fields"));
}

TEST(ControlsGallery, TextInputs)
{
    GalleryPage page;
    page.caption(QStringLiteral("AppInput"));
    page.add(new AppInput(QStringLiteral("设备采购合同（2024 第 3 批）")));
    page.caption(QStringLiteral("TextArea 4..6, empty"));
    page.add(new TextArea(QStringLiteral("请输入备注"), 4, 6));
    page.caption(QStringLiteral("TextArea 4..8 with nine lines (scrolls after eight)"));
    // Limited to eight lines and filled with nine, one more than fits, so the picture shows the
    // control at its greatest height. The empty one above shows the smallest.
    auto *full = new TextArea(QStringLiteral("请输入备注"), 4, 8);
    QStringList lines;
    for (int i = 1; i <= 9; ++i)
        lines << QStringLiteral("第 %1 行：双方确认交付节点").arg(i);
    // The text is set on the inner editor, before the page is measured, so the grown height is
    // part of the layout.
    full->editor()->setPlainText(lines.join(QLatin1Char('\n')));
    page.add(full);
    page.caption(QStringLiteral("SearchInput"));
    page.add(new SearchInput(QStringLiteral("搜索合同、客户"), [](const QString &) {}));
    expectRendered(page.render(QStringLiteral("text_inputs")), QStringLiteral("text_inputs"));
}

TEST(ControlsGallery, CardsAndListRows)
{
    GalleryPage page;
    page.add(new SectionHeader(QStringLiteral("SectionHeader 合同中心")));
    // Title and subtitle are far too long for one line at this width, so this row covers long text
    // beside a leading icon and a tag.
    page.add(new AppListItem(QStringLiteral("华东区域年度框架采购合同（含三个附件与补充协议）"),
                             QStringLiteral("甲方：上海某某科技有限公司 · 乙方：杭州某某供应链管理有限公司 · 签署于 2024-03-18，"
                                            "有效期三年，自动续约条款见附件二"),
                             new IconView(Icon::business, QColor(0xFF246BFD)),
                             new StatusTag(QStringLiteral("待签署"), StatusTagVariant::warning), [] {}));
    page.add(new InfoCard(QStringLiteral("InfoCard 提示"), QStringLiteral("电子合同与纸质合同具有同等法律效力。")));
    page.add(new RecordItem(QStringLiteral("存证记录 #2024031801"), QStringLiteral("哈希已上链 · 3 分钟前"), Icon::verifiedUser,
                            [] {}));
    page.add(new PartnerCard(QStringLiteral("杭州某某供应链管理有限公司"), QStringLiteral("合作 12 次 · 信用良好")));
    page.add(new HubActionTile({.icon = Icon::videoCall,
                                .iconBackground = QColor(0xFFE8F0FF),
                                .title = QStringLiteral("快速会议"),
                                .subtitle = QStringLiteral("立即开始一场视频会议"),
                                .onTap = [] {}}));
    // This card has both an action label and a callback. The next one has the label alone, and the
    // difference is that no button appears.
    page.add(new ContractCard({.title = QStringLiteral("设备采购合同"),
                               .subtitle = QStringLiteral("对方：某某制造 · 金额 ¥ 860,000"),
                               .statusLabel = QStringLiteral("待签署"),
                               .statusVariant = StatusTagVariant::warning,
                               .actionLabel = QStringLiteral("去签署"),
                               .onAction = [] {}}));
    page.add(new ContractCard({.title = QStringLiteral("Service agreement"),
                               .subtitle = QStringLiteral("Label without a callback: no button"),
                               .statusLabel = QStringLiteral("VERIFIED"),
                               .statusVariant = StatusTagVariant::success,
                               .actionLabel = QStringLiteral("Open")}));
    expectRendered(page.render(QStringLiteral("cards_and_list_rows")), QStringLiteral("cards_and_list_rows"));

    // Set only after the light page was rendered and before the dark card is built. It stays in
    // force until the end of the test.
    ScopedTheme dark(AppTheme::dark());
    // The dark canvas is passed by hand, because the default background is the light one whatever
    // the theme is.
    GalleryPage darkPage(tokens::kCanvasDark);
    darkPage.add(new ContractCard({.title = QStringLiteral("设备采购合同（深色）"),
                                   .subtitle = QStringLiteral("对方：某某制造"),
                                   .statusLabel = QStringLiteral("已生效"),
                                   .statusVariant = StatusTagVariant::success,
                                   .actionLabel = QStringLiteral("查看"),
                                   .onAction = [] {}}));
    expectRendered(darkPage.render(QStringLiteral("contract_card_dark")), QStringLiteral("contract_card_dark"));
}

TEST(ControlsGallery, HeadersAndRowLayouts)
{
    GalleryPage page;
    // The header and the tab row run from edge to edge, so the page has no side margins. The rows
    // that need them go into an inner column with 16 on each side.
    page.column()->setContentsMargins(0, 8, 0, 16);
    page.add(new ListSectionHeader(QStringLiteral("ListSectionHeader 通用设置")));
    // Has no parent until it is added to the page below. From then on the page owns the layout and
    // the widgets in it.
    auto *padded = new QVBoxLayout;
    padded->setContentsMargins(16, 0, 16, 0);
    padded->setSpacing(12);
    padded->addWidget(new StyledLabel(QStringLiteral("FilterOutlineButtonRow, selected 1"), currentTheme().text.labelSmall));
    padded->addWidget(new FilterOutlineButtonRow(
        {QStringLiteral("全部"), QStringLiteral("待签署"), QStringLiteral("已生效"), QStringLiteral("已到期"), QStringLiteral("草稿")},
        1, [](int) {}));
    // With -1 no index matches, so this row shows the look with nothing selected.
    padded->addWidget(new StyledLabel(QStringLiteral("FilterOutlineButtonRow, selected -1"), currentTheme().text.labelSmall));
    padded->addWidget(new FilterOutlineButtonRow({QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("本季度")}, -1,
                                                 [](int) {}));
    page.add(padded);
    page.add(new UnderlineScrollTabRow({QStringLiteral("概览"), QStringLiteral("回款"), QStringLiteral("应收"),
                                        QStringLiteral("发票"), QStringLiteral("预算"), QStringLiteral("风险")},
                                       0, [](int) {}));
    QList<QWidget *> chips;
    // The texts are plain char pointers here, not literals, so QStringLiteral cannot be used and
    // they are converted from UTF-8 at run time.
    for (const char *text : {"合同", "发票", "回款计划", "存证", "客户", "审批流", "电子签章"})
        chips << new StatusTag(QString::fromUtf8(text), StatusTagVariant::info);
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    // The area must not fit the wrap to its own width. The wrap keeps the size it asks for, which
    // is what gives it the unbounded width of a sideways scrolling area.
    scroller->setWidgetResizable(false);
    scroller->setFixedHeight(60);
    scroller->setWidget(new BoundedWrap(chips));
    // Must come after setWidget, because QScrollArea turns the background fill on for the widget
    // it is given. Without this and the next line, a filled box would cover the page colour behind
    // the chips.
    scroller->widget()->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    page.add(new StyledLabel(QStringLiteral("  BoundedWrap inside a sideways scrolling area"), currentTheme().text.labelSmall));
    page.add(scroller);
    expectRendered(page.render(QStringLiteral("headers_and_row_layouts")), QStringLiteral("headers_and_row_layouts"));
}

} // namespace
