/*
 * Builds the signing page and the confirmation shown after it, both with fixed demonstration
 * content. Each constructor sets up the frame first and then adds its blocks to the returned
 * column from top to bottom, with private helpers making the cards and tiles. Confirming replaces
 * the signing page with the confirmation, which leads on to the archive or back to the centre. No
 * signature is captured, and the download and view buttons show just a notice. Labels follow the
 * language through bindings held by the page.
 */
#include "features/workspace/contracts/contract_sign_pages.h"

#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/contracts/contract_blocks.h"
#include "features/workspace/contracts/contract_palette.h"
#include "features/workspace/contracts/contract_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace palette = contract_palette;

// ---- signing -------------------------------------------------------------------------------------

ContractSignPage::ContractSignPage(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractSignPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    QVBoxLayout *column = setUpContractPage(Leading::back, TextPair(u"Velmora"_s),
                                            {avatarAction(palette::kBorder, palette::kGrey), bellAction()});

    // 1. The heading and the badge.
    auto *headLine = new QWidget;
    QHBoxLayout *headRow = bareRow(headLine);
    // The stretch hands the spare width to the heading, while the badge beside it is added without
    // one and keeps its own size.
    headRow->addWidget(label({u"签署合同"_s, u"Sign contract"_s},
                             theme.text.headlineSmall.withWeight(800).withColor(palette::kNearBlack)), 1);
    auto *badge = filledBox(palette::faded(palette::kSuccess, 0.14), 12, QMargins(8, 4, 10, 4));
    auto *badgeLine = new QWidget;
    QHBoxLayout *badgeRow = bareRow(badgeLine, 4);
    // A darker green than kSuccess, which lies behind it at an opacity of 0.14.
    const QColor darkGreen(0xFF047857);
    badgeRow->addWidget(new design::IconView(design::Icon::verified, darkGreen, 14));
    auto *badgeText = label({u"安全"_s, u"SECURE"_s}, theme.text.labelSmall.withWeight(700).withLetterSpacing(0.8)
                                                         .withColor(darkGreen));
    // Wide enough for the letter-spaced word on one line, in either language.
    texts().bind([badgeText = QPointer<design::StyledLabel>(badgeText)] {
        // The width depends on the word shown, so it is worked out again whenever the binding
        // runs. The measured advance is rounded up and 2 is added: 52.3 becomes 53 and then 55.
        // The binding is registered after label() has made the text, because it measures what the
        // label holds.
        if (badgeText)
            badgeText->setMinimumWidth(
                int(std::ceil(QFontMetricsF(badgeText->style().font()).horizontalAdvance(badgeText->text()))) + 2);
    });
    badgeRow->addWidget(badgeText);
    badge->contentLayout()->addWidget(badgeLine);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // one line, never squeezed by the heading
    headRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addWidget(headLine);

    // 2. The summary; 3. the certificate row.
    column->addWidget(_summaryGrid());
    column->addWidget(_caRow());

    // 4. The pad heading and "Clear".
    auto *padHead = new QWidget;
    QHBoxLayout *padRow = bareRow(padHead);
    padRow->addWidget(label({u"电子签名板"_s, u"DIGITAL SIGNATURE PAD"_s},
                            theme.text.labelSmall.withWeight(600).withLetterSpacing(0.8).withColor(palette::kGrey)), 1);
    // The tap asks first and shows the notice for the third pair, "Clear", once the user agrees.
    // Nothing else changes, since the pad below stores no strokes.
    padRow->addWidget(button(design::ButtonVariant::text, {u"清除"_s, u"Clear"_s}, design::Icon::refresh, [this] {
        confirmThenNotice({u"清除签名区？"_s, u"Clear the signature pad?"_s},
                          {u"当前手写痕迹将被清空。当前为演示环境。"_s, u"Current strokes will be cleared. Demo environment only."_s},
                          {u"清除"_s, u"Clear"_s});
    }, u"signClear"_s));
    column->addWidget(padHead);

    // 5. The signature area: a placeholder that takes no strokes.
    CardLook padLook = cardLook(2, 14);
    auto *pad = new WorkspaceCard(padLook);
    pad->setObjectName(u"signPad"_s);
    pad->setFixedHeight(180);
    // This stretch and the equal one after the prompt share the height left over from the fixed
    // 180, which keeps the icon and the prompt together in the middle.
    pad->contentLayout()->addStretch(1);
    pad->contentLayout()->addWidget(new design::IconView(design::Icon::draw, palette::faded(palette::kLightGrey, 0.5), 44), 0,
                                    Qt::AlignHCenter);
    auto *prompt = label({u"请在本区域内清晰签名"_s, u"Sign clearly inside this area"_s},
                         theme.text.bodyMedium.withWeight(700).withColor(palette::kLightGrey));
    // The label is added without a layout alignment and so fills the card's width; the text has to
    // be centred inside the label. The icon above is centred by the layout instead.
    prompt->setAlignment(Qt::AlignHCenter);
    pad->contentLayout()->addWidget(prompt);
    pad->contentLayout()->addStretch(1);
    column->addWidget(pad);

    // 6. The legal note.
    auto *note = filledBox(palette::faded(palette::kAccent, 0.08), 10, QMargins(12, 10, 12, 10));
    auto *noteLine = new QWidget;
    QHBoxLayout *noteRow = bareRow(noteLine, 8);
    // The note wraps over several lines. Top alignment keeps the icon beside the first line, where
    // the row would otherwise centre it against the whole text.
    noteRow->addWidget(new design::IconView(design::Icon::infoOutline, palette::kAccent, 18), 0, Qt::AlignTop);
    noteRow->addWidget(label({u"点击「确认签名」即表示您确认该电子签名与本合同上手写签名具有同等法律效力。"_s,
                              u"By tapping Confirm Signature, you acknowledge that this digital signature is the legal "
                              u"equivalent of your manual signature on this contract."_s},
                             theme.text.bodySmall.withHeight(1.35).withColor(palette::kGrey)), 1);
    note->contentLayout()->addWidget(noteLine);
    column->addWidget(note);

    // 7. Confirm; 8. the footer.
    column->addWidget(moveButton(design::ButtonVariant::filled, {u"确认签名"_s, u"Confirm signature"_s}, design::Icon::draw,
                                 ContractMoveKind::replace, contract_locations::kSignedSuccess, u"signConfirm"_s));
    auto *footer = label({u"由 Velmora 机构信任引擎保障"_s, u"Secured by Velmora Institutional Trust Engine"_s},
                         theme.text.bodySmall.withColor(palette::kLightGrey));
    footer->setAlignment(Qt::AlignHCenter);
    column->addWidget(footer);
    // Takes up the height left under the footer, so the blocks stay together at the top when the
    // window is tall.
    column->addStretch(1);
}

// Makes a caption with its value underneath, both following the language. The result has no parent
// until the caller adds it to a layout.
QWidget *ContractSignPage::_kv(const TextPair &label, const TextPair &value)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *pair = new QWidget;
    auto *column = new QVBoxLayout(pair);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The parameter hides the inherited method of the same name, so both calls have to go through
    // this.
    column->addWidget(this->label(label, theme.text.bodySmall.withColor(palette::kLightGrey)));
    column->addWidget(this->label(value, theme.text.titleSmall.withWeight(700).withColor(palette::kNearBlack)));
    return pair;
}

// Stacks two cards in a single column, the contract's details above a blue attestation card, and
// returns them as one widget. That way the constructor places them as one block with a gap of 12
// between them.
QWidget *ContractSignPage::_summaryGrid()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *grid = new QWidget;
    auto *column = new QVBoxLayout(grid);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *contract = new WorkspaceCard(cardLook(2, 14));
    contract->contentLayout()->setSpacing(8);
    contract->contentLayout()->addWidget(label({u"合同编号：TX-882190"_s, u"CONTRACT ID: TX-882190"_s},
                                               theme.text.labelSmall.withWeight(600).withLetterSpacing(0.8)
                                                   .withColor(palette::kAccent)));
    auto *titleLine = new QWidget;
    QHBoxLayout *titleRow = bareRow(titleLine, 10);
    // Stays level with the title's first line while the description beside it wraps to more lines.
    titleRow->addWidget(new design::IconView(design::Icon::description, palette::faded(palette::kAccent, 0.3), 28), 0,
                        Qt::AlignTop);
    // Created without a parent. The addLayout call further down hands the layout and the labels
    // already in it to the row's widget, so leaving that call out would orphan them.
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(4);
    titleColumn->addWidget(label({u"服务等级协议 v2.4"_s, u"Service Level Agreement v2.4"_s},
                                 theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)));
    titleColumn->addWidget(label({u"关于 Velmora 物流与全球合作伙伴公司之间数字资产管理与咨询服务的正式协议。"_s,
                                  u"Formal agreement regarding digital asset management and advisory services between "
                                  u"Velmora Logistics and Global Partners Inc."_s},
                                 theme.text.bodySmall.withColor(palette::kGrey)));
    titleRow->addLayout(titleColumn, 1);
    contract->contentLayout()->addWidget(titleLine);
    contract->contentLayout()->addWidget(hairline());
    auto *kvLine = new QWidget;
    QHBoxLayout *kvRow = bareRow(kvLine, 12);
    // Equal stretches split the row in half, so the amount and the date keep their places whatever
    // the length of their texts.
    kvRow->addWidget(_kv({u"本金金额"_s, u"Principal amount"_s}, TextPair(u"$45,000.00"_s)), 1);
    kvRow->addWidget(_kv({u"到期日"_s, u"Due date"_s}, {u"2024年10月24日"_s, u"Oct 24, 2024"_s}), 1);
    contract->contentLayout()->addWidget(kvLine);
    column->addWidget(contract);

    // Starts from the common white look without a border and replaces just the fill. The accent
    // colour behind is why the texts and icons on this card are white or a faded white, unlike on
    // the other cards.
    CardLook blueLook = cardLook(0, 14);
    blueLook.fill = palette::kAccent;
    auto *attestation = new WorkspaceCard(blueLook);
    attestation->contentLayout()->setSpacing(6);
    auto *nameLine = new QWidget;
    QHBoxLayout *nameRow = bareRow(nameLine);
    nameRow->addWidget(label({u"维证"_s, u"Veritrace"_s}, theme.text.titleMedium.withWeight(700).withColor(Qt::white)), 1);
    nameRow->addWidget(new design::IconView(design::Icon::shield, palette::faded(Qt::white, 0.2), 40), 0, Qt::AlignTop);
    attestation->contentLayout()->addWidget(nameLine);
    attestation->contentLayout()->addWidget(label({u"区块链认证与加密身份校验"_s, u"Blockchain certified & encrypted identity verification"_s},
                                                  theme.text.bodySmall.withColor(palette::faded(Qt::white, 0.85))));
    auto *caLine = new QWidget;
    QHBoxLayout *caRow = bareRow(caLine, 8);
    auto *lock = new design::IconView(design::Icon::lock, Qt::white, 14);
    lock->setBackground(palette::faded(Qt::white, 0.2), 26, -1);
    caRow->addWidget(lock);
    caRow->addWidget(label({u"由 CA 中心验证"_s, u"Verified by CA Center"_s}, theme.text.labelMedium.withColor(Qt::white)), 1);
    attestation->contentLayout()->addWidget(caLine);
    column->addWidget(attestation);
    return grid;
}

// Makes the strip with the certificate holder's fixed details: a badge icon in front, two lines of
// text, and a green check at the end. It uses the panel grey and tighter padding in place of the
// common white look.
QWidget *ContractSignPage::_caRow()
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 12);
    look.fill = palette::kPanel;
    look.padding = QMargins(12, 10, 12, 10);
    auto *strip = new WorkspaceCard(look);
    auto *badge = new design::IconView(design::Icon::badge, palette::kAccent, 18);
    badge->setBackground(Qt::white, 32, 6);
    // The first argument leads the row, the first list holds the text lines from top to bottom,
    // and the second list holds what follows the text.
    QWidget *line = leadingTextRow(
        badge,
        {label({u"证书机构标识"_s, u"Certificate Authority identification"_s},
               theme.text.titleSmall.withWeight(600).withColor(palette::kNearBlack)),
         label({u"身份：Daniel K. Foster（ID：****3921）"_s, u"Identity: Daniel K. Foster (ID: ****3921)"_s},
               theme.text.bodySmall.withColor(palette::kGrey))},
        {new design::IconView(design::Icon::checkCircle, palette::kSuccess, 20)});
    strip->contentLayout()->addWidget(line);
    return strip;
}

// ---- signed confirmation -------------------------------------------------------------------------

ContractSignedSuccessPage::ContractSignedSuccessPage(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractSignedSuccessPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // The bar argument is passed as null only to reach the last one. Closing goes to the centre,
    // which becomes the whole stack, where the default would pop to whatever page lies beneath.
    QVBoxLayout *column = setUpContractPage(Leading::close, TextPair(u"Velmora"_s),
                                            {avatarAction(palette::kBorder, palette::kGrey)}, nullptr, [this] {
                                                moveContractFlow(this, ContractMoveKind::go,
                                                                 contract_locations::kCentre);
                                            });

    // 1. The card in three bands.
    CardLook look = cardLook(1, 16);
    // The card has no padding of its own, so the grey middle band can run from edge to edge. Each
    // of the three bands brings its own margins instead.
    look.padding = QMargins(0, 0, 0, 0);
    auto *card = new WorkspaceCard(look);
    card->setObjectName(u"signedCard"_s);

    auto *top = new QWidget;
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 20, 16, 16);
    topColumn->setSpacing(8);
    // The seal and its tag overlap, so they are placed by hand in a box of fixed size and not by a
    // layout. The seal is 80 wide and starts at (120 - 80) / 2 = 20, which centres it. It ends at
    // 80 of the 92 in height, leaving 12 below for the tag to hang over its edge.
    auto *sealBox = new QWidget;
    sealBox->setFixedSize(120, 92);
    auto *seal = new design::IconView(design::Icon::check, Qt::white, 44, sealBox);
    seal->setBackground(palette::kAccent, 80, -1);
    seal->setGeometry(20, 0, 80, 80);
    auto *tag = new design::DecoratedBox(sealBox);
    design::BoxDecoration tagLook;
    tagLook.fill = palette::kAccent;
    tagLook.borderColor = Qt::white;
    tagLook.borderWidth = 1.5;
    tagLook.radius = 9;
    tag->setDecoration(tagLook);
    tag->setPadding(QMargins(8, 2, 8, 2));
    auto *tagText = new design::StyledLabel(QString(), theme.text.labelSmall.withWeight(700).withColor(Qt::white));
    // Both widgets are held weakly and both are checked, because the binding touches the text and
    // the box around it.
    texts().bind([tagText = QPointer<design::StyledLabel>(tagText), tag = QPointer<QWidget>(tag)] {
        if (!tagText || !tag)
            return;
        tagText->setText(upperLatin(TextPair(u"已认证"_s, u"VERIFIED"_s).text()));
        tag->adjustSize();
        // Pins the tag to the lower right corner of the seal's box. The offset uses the tag's
        // size, so the text is set first, the size adjusted next and the position worked out last.
        // A tag of 64 by 20 lands at (56, 72) and covers the lowest 8 of the seal. The numbers 120
        // and 92 must stay equal to the box's fixed size.
        tag->move(120 - tag->width(), 92 - tag->height());
    });
    tag->contentLayout()->addWidget(tagText);
    topColumn->addWidget(sealBox, 0, Qt::AlignHCenter);
    auto *heading = label({u"合同签署成功"_s, u"Contract signed successfully"_s},
                          theme.text.headlineSmall.withWeight(800).withColor(palette::kNearBlack));
    heading->setAlignment(Qt::AlignHCenter);
    topColumn->addWidget(heading);
    auto *text = label({u"您的协议已处理并写入维证账本。"_s, u"Your agreement has been processed and secured on the Veritrace ledger."_s},
                       theme.text.bodyMedium.withColor(palette::kGrey));
    text->setAlignment(Qt::AlignHCenter);
    topColumn->addWidget(text);
    card->contentLayout()->addWidget(top);

    // No corner radius here, so the grey fill meets the bands above and below in straight edges.
    auto *middle = filledBox(palette::kPanel, 0, QMargins(14, 14, 14, 14));
    design::BoxDecoration middleLook = middle->decoration();
    middle->setDecoration(middleLook);
    middle->contentLayout()->setSpacing(10);
    // The line lies inside the band's margins, so it stops 14 short of the card on either side.
    middle->contentLayout()->addWidget(hairline());
    // The first argument ends up in the caption's object name. The two tiles here and the two
    // smaller ones below share one numbering, 0 to 3, so a new tile needs a number of its own to
    // be found by name.
    middle->contentLayout()->addWidget(_detailTile(0, {u"项目标识"_s, u"Project identity"_s},
                                                   {u"数字资产转让 #019"_s, u"Digital Asset Transfer #019"_s}, false));
    middle->contentLayout()->addWidget(_detailTile(1, {u"维证交易号"_s, u"Veritrace transaction ID"_s},
                                                   TextPair(u"0x7a8…c842e"_s), true));
    auto *pair = new QWidget;
    QHBoxLayout *pairRow = bareRow(pair, 10);
    // The date and the status share one row in equal halves, unlike the two tiles above, which
    // take a full row each.
    pairRow->addWidget(_iconDetail(2, {u"签署日期"_s, u"Signed date"_s}, design::Icon::calendarToday,
                                   TextPair(u"Oct 24, 2023"_s)), 1);
    pairRow->addWidget(_iconDetail(3, {u"状态"_s, u"Status"_s}, design::Icon::verified, {u"不可撤销"_s, u"Irrevocable"_s}), 1);
    middle->contentLayout()->addWidget(pair);
    card->contentLayout()->addWidget(middle);

    auto *bottom = new QWidget;
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(14, 14, 14, 16);
    bottomColumn->setSpacing(10);
    // No separate notice is given to this button or the next, so a tap shows the button's own
    // label in the notice.
    bottomColumn->addWidget(noticeButton(design::ButtonVariant::filled, {u"下载证书"_s, u"Download certificate"_s},
                                         design::Icon::download, u"signedDownload"_s));
    bottomColumn->addWidget(noticeButton(design::ButtonVariant::outlined, {u"查看原文"_s, u"View original"_s},
                                         design::Icon::visibility, u"signedViewOriginal"_s));
    card->contentLayout()->addWidget(bottom);
    column->addWidget(card);

    // 2. The info cards.
    auto *chips = new QWidget;
    QHBoxLayout *chipRow = bareRow(chips, 12);
    // Equal stretches make the two info cards the same width, whichever has the longer text.
    chipRow->addWidget(_infoChip(design::Icon::shield, {u"SHA-256 哈希"_s, u"SHA-256 hashing"_s},
                                 {u"通过密码学哈希签名在数学上保证数据完整性。"_s,
                                  u"Data integrity is mathematically guaranteed via cryptographic hash signatures."_s}), 1);
    chipRow->addWidget(_infoChip(design::Icon::history, {u"审计追踪"_s, u"Audit trail"_s},
                                 {u"完整版本历史与签署顺序已记录以满足合规要求。"_s,
                                  u"Full version history and signing sequence recorded for regulatory compliance."_s}), 1);
    column->addWidget(chips);

    // 3. The archive; 4. back to the centre.
    column->addWidget(moveButton(design::ButtonVariant::filled, {u"合同归档"_s, u"Contract archive"_s}, design::Icon::archive,
                                 ContractMoveKind::push, contract_locations::kArchive, u"signedArchive"_s));
    column->addWidget(moveButton(design::ButtonVariant::outlined, {u"返回合同中心"_s, u"Back to contract center"_s},
                                 std::nullopt, ContractMoveKind::go, contract_locations::kCentre,
                                 u"signedBackToCentre"_s));
    column->addStretch(1);
}

// Does the work of label() for captions that need upperLatin applied. The conversion sits inside
// the binding, so it is applied again to the new text when the language changes. The index makes
// the caption's object name, for example "detailLabel:2".
design::StyledLabel *ContractSignedSuccessPage::upperLabel(int index, const TextPair &text)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *view = new design::StyledLabel(QString(), theme.text.labelSmall.withLetterSpacing(0.5).withColor(palette::kLightGrey));
    view->setObjectName(u"detailLabel:%1"_s.arg(index));
    texts().bind([view = QPointer<design::StyledLabel>(view), text] {
        if (view)
            view->setText(upperLatin(text.text()));
    });
    return view;
}

// Makes a bordered tile with a caption above its value. The mono flag changes two things at once,
// the typeface and the colour: the transaction ID is set in monospace and accent blue, the project
// identity in the normal face and near black.
QWidget *ContractSignedSuccessPage::_detailTile(int index, const TextPair &label, const TextPair &value, bool mono)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 10);
    look.padding = QMargins(12, 10, 12, 10);
    auto *tile = new WorkspaceCard(look);
    tile->contentLayout()->setSpacing(4);
    tile->contentLayout()->addWidget(upperLabel(index, label));
    design::TextStyle style = theme.text.titleSmall.withWeight(600).withColor(mono ? palette::kAccent : palette::kNearBlack);
    style.monospace = mono;
    // Called through this because the parameter named label hides the method.
    tile->contentLayout()->addWidget(this->label(value, style));
    return tile;
}

// The narrower relative of the detail tile: an icon stands to the left, and the caption and value
// share a column beside it. It takes its caption from the same upperLabel method, so its index
// comes from the same numbering.
QWidget *ContractSignedSuccessPage::_iconDetail(int index, const TextPair &label, design::Icon icon, const TextPair &value)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 10);
    look.padding = QMargins(10, 10, 10, 10);
    auto *tile = new WorkspaceCard(look);
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, 8);
    row->addWidget(new design::IconView(icon, palette::kAccent, 18), 0, Qt::AlignTop);
    // Has no parent until addLayout puts it into the row, which also gives its labels their parent
    // widget.
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(upperLabel(index, label));
    text->addWidget(this->label(value, theme.text.labelLarge.withWeight(600).withColor(palette::kNearBlack)));
    row->addLayout(text, 1);
    tile->contentLayout()->addWidget(line);
    return tile;
}

// Makes one of the two cards that stand side by side under the main card: an icon, a title and a
// short explanation from top to bottom.
QWidget *ContractSignedSuccessPage::_infoChip(design::Icon icon, const TextPair &title, const TextPair &text)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 12);
    look.padding = QMargins(12, 12, 12, 12);
    auto *card = new WorkspaceCard(look);
    card->contentLayout()->setSpacing(6);
    // Left alignment keeps the icon at its own size; without it the layout would widen the view to
    // the whole card.
    card->contentLayout()->addWidget(new design::IconView(icon, palette::kAccent, 20), 0, Qt::AlignLeft);
    card->contentLayout()->addWidget(label(title, theme.text.labelLarge.withWeight(600).withColor(palette::kNearBlack)));
    card->contentLayout()->addWidget(label(text, theme.text.bodySmall.withHeight(1.25).withColor(palette::kLightGrey)));
    // The two cards share a row and can be given more height than their text needs. The stretch
    // takes that extra height at the bottom, so the icons and titles of both start at the same
    // level.
    card->contentLayout()->addStretch(1);
    return card;
}

} // namespace velmora::workspace
