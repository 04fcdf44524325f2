/*
 * Builds two steps of a contract check from fixed text and numbers: a pending page, then a result
 * page. Each constructor first has setUpContractPage produce the column, then fills it from top to
 * bottom, calling private helpers that return finished cards for the column or a row to adopt. The
 * pending page's last button puts the result page in its place, and the result page's last button
 * pushes the signing page on top. Apart from these moves, the handlers shown here do no more than
 * show a notice or copy the hash.
 */
#include "features/workspace/contracts/contract_verify_pages.h"

#include "core/navigation/page.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/contracts/contract_blocks.h"
#include "features/workspace/contracts/contract_palette.h"
#include "features/workspace/kit/progress_views.h"
#include "screen_kit/notices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace palette = contract_palette;

namespace {

// Works on a local copy, so the theme style passed in keeps its own colour and font; callers can
// chain further changes onto the returned style, as the result page does with its line height.
design::TextStyle monoAccent(const design::TextStyle &base)
{
    design::TextStyle style = base.withColor(palette::kAccent);
    style.monospace = true;
    return style;
}

// Returns the view without a parent, so the caller must add it to a layout at once for a widget to
// own it. The object name is a parameter because both pages use this helper and each hash view
// needs its own name.
design::SelectableText *selectable(const QString &text, const design::TextStyle &style, const QString &name)
{
    auto *view = new design::SelectableText;
    view->setObjectName(name);
    // Without a frame the hash sits flush with the plain labels around it.
    view->setFrameShape(QFrame::NoFrame);
    view->setContent(text, style);
    return view;
}

} // namespace

// ---- pending -------------------------------------------------------------------------------------

ContractVerifyPendingPage::ContractVerifyPendingPage(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractVerifyPendingPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // This has to come before the blocks below, because they are added to the column it returns.
    QVBoxLayout *column = setUpContractPage(Leading::back, TextPair(u"Velmora"_s),
                                            {avatarAction(palette::kBorder, palette::kGrey), bellAction()});

    // 1. The status card.
    CardLook statusLook = cardLook(2, 14);
    // The look is adjusted before the card is built because the constructor takes it as an
    // argument.
    statusLook.padding = QMargins(16, 18, 16, 16);
    auto *status = new WorkspaceCard(statusLook);
    status->contentLayout()->setSpacing(8);
    auto *sync = new design::IconView(design::Icon::cloudSync, palette::kAccent, 28);
    sync->setBackground(palette::faded(palette::kAccent, 0.1), 56, -1);
    status->contentLayout()->addWidget(sync, 0, Qt::AlignHCenter);
    auto *statusTitle = label({u"正在维证上校验…"_s, u"Verifying on Veritrace…"_s},
                              theme.text.titleLarge.withWeight(800).withColor(palette::kAccent));
    // The label is added without a layout alignment and so gets the card's full width; centring
    // therefore has to happen inside the label, unlike the icon above, which the layout centres.
    statusTitle->setAlignment(Qt::AlignHCenter);
    status->contentLayout()->addWidget(statusTitle);
    auto *statusText = label({u"正在与区块链网络同步，以确保文件完整性。"_s,
                              u"Synchronizing with blockchain network to ensure document integrity."_s},
                             theme.text.bodySmall.withColor(palette::kGrey));
    statusText->setAlignment(Qt::AlignHCenter);
    status->contentLayout()->addWidget(statusText);
    auto *progressLine = new QWidget;
    QHBoxLayout *progressRow = bareRow(progressLine);
    const design::TextStyle small = theme.text.bodySmall.withColor(palette::kGrey);
    // The stretch factor of 1 gives this label the spare width and pushes the percentage to the
    // right edge.
    progressRow->addWidget(label({u"哈希校验"_s, u"Hash validation"_s}, small), 1);
    // A plain styled label is enough here since the figure reads the same in both languages.
    progressRow->addWidget(new design::StyledLabel(u"75%"_s, small));
    status->contentLayout()->addWidget(progressLine);
    // The bar's 0.75 and the "75%" above are separate literals, so a change to one has to be made
    // to the other by hand.
    auto *bar = new ProgressBar(0.75, palette::kAccent, palette::kPanel, 8);
    bar->setObjectName(u"verifyProgress"_s);
    status->contentLayout()->addWidget(bar);
    column->addWidget(status);

    // 2. The authenticity report.
    column->addWidget(_authenticityGrid());

    // 3. The document preview.
    column->addWidget(label({u"文档预览"_s, u"Document preview"_s},
                            theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)));
    // Adopted by the column here; the helper hands it over without a parent.
    column->addWidget(_previewCard());

    // 4. On to the result, in this page's place.
    column->addWidget(moveButton(design::ButtonVariant::filled,
                                 {u"完成校验（演示）"_s, u"Complete verification (demo)"_s}, std::nullopt,
                                 ContractMoveKind::replace, contract_locations::kVerifyResult,
                                 u"verifyComplete"_s));
    // Takes up the spare height at the end, so the blocks above stay packed at the top instead of
    // spreading out.
    column->addStretch(1);
}

// Stacks an icon, a grey caption and a darker value. The card comes back without a parent, and its
// width is decided by the row that receives it.
QWidget *ContractVerifyPendingPage::_smallInfoCard(design::Icon icon, const TextPair &label, const TextPair &value)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new WorkspaceCard(cardLook(1, 12));
    card->contentLayout()->setSpacing(4);
    card->contentLayout()->addWidget(new design::IconView(icon, palette::kGrey, 20), 0, Qt::AlignLeft);
    // The parameter named label hides the inherited label() function, so the call needs this-> to
    // compile; the same holds for the next line.
    card->contentLayout()->addWidget(this->label(label, theme.text.bodySmall.withColor(palette::kGrey)));
    card->contentLayout()->addWidget(this->label(value, theme.text.titleSmall.withWeight(600).withColor(palette::kNearBlack)));
    return card;
}

// Despite the word grid, this is a vertical stack of three blocks: the report card with the hash,
// a row of two small cards, and the coloured banner. They share one container so that the
// constructor can add them as a single item.
QWidget *ContractVerifyPendingPage::_authenticityGrid()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *grid = new QWidget;
    auto *column = new QVBoxLayout(grid);
    // Zero margins keep these blocks in line with the cards above and below; the style's default
    // layout margins would indent them.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *report = new WorkspaceCard(cardLook(1, 14));
    report->contentLayout()->setSpacing(10);
    auto *head = new QWidget;
    QHBoxLayout *headRow = bareRow(head, 6);
    headRow->addWidget(new design::IconView(design::Icon::verifiedUser, palette::kAccent, 20));
    headRow->addWidget(label({u"真实性报告"_s, u"Authenticity report"_s},
                             theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)), 1);
    report->contentLayout()->addWidget(head);
    auto *hashBox = filledBox(palette::kPanel, 8, QMargins(12, 10, 10, 10));
    auto *hashLine = new QWidget;
    QHBoxLayout *hashRow = bareRow(hashLine, 10);
    auto *rule = filledBox(palette::kAccent, 0, {});
    // An empty box pinned to a width of 2 and left free in height, so it stretches with the row
    // into a vertical bar beside the hash text.
    rule->setFixedWidth(2);
    hashRow->addWidget(rule);
    // This layout starts without a parent. The widgets added to it get their parent when addLayout
    // places it in the row, so that call must not be dropped.
    auto *hashColumn = new QVBoxLayout;
    hashColumn->setSpacing(4);
    hashColumn->addWidget(label({u"区块链哈希"_s, u"Blockchain hash"_s}, theme.text.bodySmall.withColor(palette::kGrey)));
    hashColumn->addWidget(selectable(u"0x7a2d…9f3e4b1c2d3e4f5g6h7i8j9k0l1m2n3o4p"_s, monoAccent(theme.text.bodySmall),
                                     u"verifyPendingHash"_s));
    hashRow->addLayout(hashColumn, 1);
    hashBox->contentLayout()->addWidget(hashLine);
    report->contentLayout()->addWidget(hashBox);
    column->addWidget(report);

    auto *cards = new QWidget;
    QHBoxLayout *cardRow = bareRow(cards, 12);
    // Equal stretch factors share the row between the two cards, so they come out equally wide
    // unless one needs more as its minimum.
    cardRow->addWidget(_smallInfoCard(design::Icon::schedule, {u"时间戳"_s, u"Timestamp"_s},
                                      TextPair(u"2023-11-24 14:32:05"_s)), 1);
    cardRow->addWidget(_smallInfoCard(design::Icon::hub, {u"节点确认"_s, u"Node confirmations"_s},
                                      {u"128 个节点"_s, u"128 nodes"_s}), 1);
    column->addWidget(cards);

    auto *banner = filledBox(palette::kAccent, 14, QMargins(14, 14, 14, 14));
    auto *bannerLine = new QWidget;
    QHBoxLayout *bannerRow = bareRow(bannerLine, 12);
    auto *shield = new design::IconView(design::Icon::shield, Qt::white, 20);
    // A faded white over the accent fill gives a lighter tint of the banner's own colour, which
    // stays in tune if the accent changes.
    shield->setBackground(palette::faded(Qt::white, 0.2), 36, 8);
    bannerRow->addWidget(shield);
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(2);
    bannerText->addWidget(label({u"由维证保障"_s, u"Secured by Veritrace"_s}, theme.text.titleSmall.withWeight(700).withColor(Qt::white)));
    bannerText->addWidget(label({u"企业级共识"_s, u"ENTERPRISE GRADE CONSENSUS"_s},
                                theme.text.labelSmall.withLetterSpacing(0.8).withColor(palette::faded(Qt::white, 0.8))));
    // The text column takes the spare width, which keeps the shield at the left and the chevron at
    // the right edge.
    bannerRow->addLayout(bannerText, 1);
    bannerRow->addWidget(new design::IconView(design::Icon::chevronRight, Qt::white, 20));
    banner->contentLayout()->addWidget(bannerLine);
    column->addWidget(banner);
    return grid;
}

// Puts a drawn placeholder above a caption row. No document is loaded: the upper area holds just
// an icon, and the file name and size are fixed text.
QWidget *ContractVerifyPendingPage::_previewCard()
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 14);
    // The card's padding is removed so the grey area can reach its edges; the caption row below
    // sets margins of its own to make up for it.
    look.padding = QMargins(0, 0, 0, 0);
    auto *card = new WorkspaceCard(look);
    auto *area = filledBox(palette::kPanel, 12, {});
    // The area holds nothing but a 56 icon, so the fixed height is what gives it the proportions
    // of a preview.
    area->setFixedHeight(140);
    area->contentLayout()->addWidget(new design::IconView(design::Icon::pictureAsPdf, palette::kLightGrey, 56), 0,
                                     Qt::AlignCenter);
    card->contentLayout()->addWidget(area);
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(14, 12, 14, 14);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(label({u"并购_终稿.pdf"_s, u"M&A_Final_Draft.pdf"_s},
                          theme.text.titleSmall.withWeight(600).withColor(palette::kNearBlack)));
    text->addWidget(label({u"大小：4.2 MB · 类型：PDF/A"_s, u"Size: 4.2 MB • Type: PDF/A"_s},
                          theme.text.bodySmall.withColor(palette::kGrey)));
    row->addLayout(text, 1);
    auto *eye = new design::IconButton(design::Icon::visibility, palette::kAccent);
    eye->setObjectName(u"verifyPreview"_s);
    eye->setBackground(Qt::white);
    // Passing this as the context object ends the connection when the page is destroyed, so the
    // lambda cannot run with a dangling pointer.
    connect(eye, &QAbstractButton::clicked, this, [this] { demoNotice({u"文档预览"_s, u"Document preview"_s}); });
    row->addWidget(eye);
    card->contentLayout()->addWidget(line);
    return card;
}

// ---- result --------------------------------------------------------------------------------------

const QString ContractVerifyResultPage::kHash = u"0x4a92c813f282e36402d8471c2b538e12d33b8a1c925697d4107293a1c2849e7b"_s;

ContractVerifyResultPage::ContractVerifyResultPage(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractVerifyResultPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    QVBoxLayout *column = setUpContractPage(Leading::back, {u"Velmora 企业版"_s, u"Velmora Business"_s}, {});
    // Shared by the hash, timestamp and latency captions, so a change here restyles them together.
    const design::TextStyle caption = theme.text.labelSmall.withColor(palette::kLightGrey);

    // 1. The heading block.
    auto *seal = filledBox(palette::faded(palette::kSuccess, 0.12), 48, {});
    // The decoration is read, altered and written back, so the fill and corner radius set by
    // filledBox survive and just the border is added.
    design::BoxDecoration sealLook = seal->decoration();
    sealLook.borderColor = palette::kSuccess;
    sealLook.borderWidth = 2;
    seal->setDecoration(sealLook);
    // The side of 96 is twice the radius of 48 given to filledBox, which turns the square into a
    // circle. Change the two together, along with the badge position below.
    seal->setFixedSize(96, 96);
    seal->contentLayout()->addWidget(new design::IconView(design::Icon::gppGood, palette::kSuccess, 48), 0, Qt::AlignCenter);
    // Parented to the seal directly instead of going through its layout, because a layout would
    // override the manual position. It is created after the central icon is added, so it is drawn
    // above it.
    auto *check = new design::IconView(design::Icon::checkCircle, palette::kSuccess, 20, seal);
    check->setBackground(Qt::white, 26, -1);
    // 96 - 26 = 70, so a badge 26 wide covers 70 to 96 on both axes and ends exactly at the seal's
    // bottom right corner.
    check->move(96 - 26, 96 - 26);
    column->addWidget(seal, 0, Qt::AlignHCenter);
    auto *heading = label({u"合同已校验"_s, u"Contract verified"_s},
                          theme.text.headlineSmall.withWeight(800).withColor(palette::kNearBlack));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *subheading = label({u"已在维证开放联盟链网络校验"_s, u"Verified on Veritrace Service Network"_s},
                             theme.text.bodySmall.withColor(palette::kLightGrey));
    subheading->setAlignment(Qt::AlignHCenter);
    column->addWidget(subheading);

    // 2. The hash card.
    auto *hashCard = new WorkspaceCard(cardLook());
    hashCard->contentLayout()->setSpacing(6);
    auto *hashHead = new QWidget;
    QHBoxLayout *hashRow = bareRow(hashHead);
    // The stretch keeps the copy button at the right end of the row.
    hashRow->addWidget(label({u"维证哈希"_s, u"VERITRACE HASH"_s}, caption.withWeight(600).withLetterSpacing(0.6)), 1);
    auto *copy = new design::IconButton(design::Icon::contentCopy, palette::kGrey);
    copy->setObjectName(u"verifyCopy"_s);
    copy->setBoxSize(28);
    copy->setGlyphSize(16);
    connect(copy, &QAbstractButton::clicked, this, &ContractVerifyResultPage::copyHash);
    hashRow->addWidget(copy);
    hashCard->contentLayout()->addWidget(hashHead);
    // Shows the same constant that copyHash() puts on the clipboard, so the displayed and copied
    // values cannot drift apart.
    hashCard->contentLayout()->addWidget(selectable(kHash, monoAccent(theme.text.bodySmall).withHeight(1.35), u"verifyHash"_s));
    column->addWidget(hashCard);

    // 3. The score and the block.
    auto *pair = new QWidget;
    // Both cards get the same stretch and the height of the taller one, which is why the block
    // card ends with a stretch of its own.
    QHBoxLayout *pairRow = bareRow(pair, 12);
    pairRow->addWidget(_scoreCard(), 1);
    pairRow->addWidget(_blockCard(), 1);
    column->addWidget(pair);

    // 4. The timestamp card.
    auto *timeCard = new WorkspaceCard(cardLook());
    auto *timeLine = new QWidget;
    QHBoxLayout *timeRow = bareRow(timeLine, 10);
    auto *clock = new design::IconView(design::Icon::schedule, palette::kAccent, 20);
    clock->setBackground(palette::faded(palette::kAccent, 0.1), 36, 8);
    timeRow->addWidget(clock);
    auto *timeText = new QVBoxLayout;
    timeText->setSpacing(2);
    timeText->addWidget(label({u"时间戳"_s, u"TIMESTAMP"_s}, caption));
    timeText->addWidget(new design::StyledLabel(u"Oct 24, 2023 | 14:22:41 (UTC+8)"_s,
                                                theme.text.bodySmall.withWeight(600).withColor(palette::kNearBlack)));
    // The spare width goes to the timestamp, leaving the latency column at its natural width on
    // the right.
    timeRow->addLayout(timeText, 1);
    auto *latency = new QVBoxLayout;
    latency->setSpacing(2);
    latency->addWidget(label({u"时延"_s, u"LATENCY"_s}, caption));
    latency->addWidget(new design::StyledLabel(u"142ms"_s, theme.text.bodySmall.withWeight(600).withColor(palette::kNearBlack)));
    timeRow->addLayout(latency);
    timeCard->contentLayout()->addWidget(timeLine);
    column->addWidget(timeCard);

    // 5. Certificate and link.
    column->addWidget(noticeButton(design::ButtonVariant::filled, {u"下载校验证书"_s, u"Download verification certificate"_s},
                                   design::Icon::download, u"verifyDownload"_s));
    column->addWidget(noticeButton(design::ButtonVariant::outlined, {u"分享校验链接"_s, u"Share verification link"_s},
                                   design::Icon::share, u"verifyShare"_s));

    // 6. The footer.
    auto *footer = label({u"本合同经密码学签名且不可篡改。\n安全审计编号：AC-7729-X0"_s,
                          u"This contract is cryptographically signed and immutable.\nSecurity Audit ID: AC-7729-X0"_s},
                         theme.text.bodySmall.withHeight(1.4).withColor(palette::kLightGrey));
    // Each language's text carries its own line break, and this centres both resulting lines.
    footer->setAlignment(Qt::AlignHCenter);
    column->addWidget(footer);

    // 7. On to signing.
    column->addWidget(moveButton(design::ButtonVariant::filled, {u"继续签署"_s, u"Continue to sign"_s}, design::Icon::draw,
                                 ContractMoveKind::push, contract_locations::kSign, u"verifyContinueSign"_s));
    column->addStretch(1);
}

// Runs on a click of the copy button. The clipboard is written first and unconditionally; the
// notice depends on the page still being open, so a closed page copies without announcing it.
void ContractVerifyResultPage::copyHash()
{
    QGuiApplication::clipboard()->setText(kHash);
    if (isOpen())
        kit::showNotice(this, TextPair(u"已复制"_s, u"Copied"_s).text());
}

QWidget *ContractVerifyResultPage::_scoreCard()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new WorkspaceCard(cardLook());
    card->contentLayout()->setSpacing(8);
    card->contentLayout()->addWidget(label({u"完整性评分"_s, u"INTEGRITY SCORE"_s},
                                           theme.text.labelSmall.withLetterSpacing(0.5).withColor(palette::kLightGrey)));
    // Centred by the layout so the ring keeps its own size instead of being stretched across the
    // card.
    auto *ring = new ProgressRing(0.9, 88, 6, palette::kAccent, palette::kPanel, u"99.8"_s);
    ring->setObjectName(u"verifyScoreRing"_s);
    card->contentLayout()->addWidget(ring, 0, Qt::AlignHCenter);
    auto *verdict = label({u"极高可信度"_s, u"Ultra high confidence"_s},
                          theme.text.labelLarge.withWeight(600).withColor(palette::kSuccess));
    verdict->setAlignment(Qt::AlignHCenter);
    card->contentLayout()->addWidget(verdict);
    return card;
}

// Holds two caption and value pairs in one card, with a larger gap between the pairs than within
// them. The values are literals, including the thousands separators in the height.
QWidget *ContractVerifyResultPage::_blockCard()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new WorkspaceCard(cardLook());
    card->contentLayout()->setSpacing(6);
    const design::TextStyle caption = theme.text.labelSmall.withLetterSpacing(0.5).withColor(palette::kLightGrey);
    card->contentLayout()->addWidget(label({u"区块高度"_s, u"BLOCK HEIGHT"_s}, caption));
    card->contentLayout()->addWidget(new design::StyledLabel(u"18,234,942"_s,
                                                             theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)));
    card->contentLayout()->addSpacing(6);
    card->contentLayout()->addWidget(label({u"节点确认"_s, u"NODE CONFIRMATIONS"_s}, caption));
    auto *dots = new QWidget;
    QHBoxLayout *dotRow = bareRow(dots, 4);
    // The dots are a fixed decoration: the loop count of 4 is unrelated to the 48 in the label,
    // and changing one does not call for changing the other.
    for (int i = 0; i < 4; ++i) {
        auto *dot = filledBox(palette::kSuccess, 4, {});
        // A side of 8 with a radius of 4 gives a full circle, the same rule as for the large seal.
        dot->setFixedSize(8, 8);
        dotRow->addWidget(dot, 0, Qt::AlignVCenter);
    }
    dotRow->addSpacing(4);
    // The label takes the remaining width, so the dots stay together at the left.
    dotRow->addWidget(label({u"48 个节点"_s, u"48 nodes"_s}, theme.text.labelLarge.withWeight(600).withColor(palette::kSuccess)), 1);
    card->contentLayout()->addWidget(dots);
    // When the neighbouring card is taller, the extra height collects here and the lines above
    // keep their spacing.
    card->contentLayout()->addStretch(1);
    return card;
}

} // namespace velmora::workspace
