/*
 * Builds the archive page once, from top to bottom, out of fixed sample data. The constructor gets
 * its column from setUpContractPage and adds the heading, the badge, the buttons, the statistics
 * and one card per element of entries(). _archiveItem assembles a card and calls _meta for its
 * three pairs of label and value. Texts that pass through upperLatin are bound by hand through
 * texts(), so that the conversion is repeated whenever the binding runs. An entry's position
 * becomes part of its card's object names, so reordering the list renames the cards.
 */
#include "features/workspace/contracts/contract_archive_page.h"

#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_text_styles.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/contracts/archive_stat_row.h"
#include "features/workspace/contracts/contract_blocks.h"
#include "features/workspace/contracts/contract_palette.h"
#include "features/workspace/contracts/contract_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace palette = contract_palette;

namespace {

// One sample record. entries() fills the members by position, so a new order here must be matched
// there; title, status, date and parties share a type, and the compiler would not notice a swap.
struct ArchiveEntry
{
    TextPair title;
    TextPair status;
    TextPair date;
    TextPair parties;
    // Already shortened with an ellipsis, so it serves for display and cannot be compared with a
    // full hash.
    QString hash;
    design::Icon icon;
};

// The list is built on the first call and kept until the program ends, so the references handed
// out stay valid. Its length sets the number of cards on the page.
const QList<ArchiveEntry> &entries()
{
    static const QList<ArchiveEntry> list = {
        {{u"服务等级协议 v4.2"_s, u"Service Level Agreement v4.2"_s}, {u"历史"_s, u"Historical"_s},
         {u"2023年10月24日"_s, u"Oct 24, 2023"_s}, {u"环球科技公司，Velmora 有限公司"_s, u"Global Tech Corp, Velmora Ltd."_s},
         u"0x71C9…892E"_s, design::Icon::description},
        {{u"资产采购框架"_s, u"Asset procurement framework"_s}, {u"已完成"_s, u"Completed"_s},
         {u"2023年9月12日"_s, u"Sep 12, 2023"_s}, {u"亚洲物流，Velmora 有限公司"_s, u"Logistics Asia, Velmora Ltd."_s},
         u"0x5F2D…3A11"_s, design::Icon::handshake},
        {{u"数字资产合规（020-ARC）"_s, u"Digital asset compliance (020-ARC)"_s}, {u"已过期"_s, u"Expired"_s},
         {u"2023年8月30日"_s, u"Aug 30, 2023"_s}, {u"监管委员会，Velmora 有限公司"_s, u"Regulatory Board, Velmora Ltd."_s},
         u"0x9A4B…12CC"_s, design::Icon::gavel},
    };
    return list;
}

} // namespace

ContractArchivePage::ContractArchivePage(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractArchivePage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // Has to come before the blocks: they all go into the column it returns.
    QVBoxLayout *column = setUpContractPage(Leading::back, TextPair(u"Velmora"_s), {bellAction()});

    // 1. The heading; 2. the institution number and the badge.
    column->addWidget(label({u"合同归档"_s, u"Contract archive"_s}, theme.text.headlineMedium.withWeight(800).withColor(palette::kAccent)));
    auto *idLine = new QWidget;
    auto *idWrap = new design::WrapLayout(idLine, 12, 8);
    idWrap->setContentsMargins(0, 0, 0, 0);
    idWrap->addWidget(label({u"机构编号：591-024"_s, u"Institutional ID: 591-024"_s}, theme.text.bodyMedium.withColor(palette::kGrey)));
    auto *badge = new design::DecoratedBox;
    design::BoxDecoration badgeLook;
    badgeLook.fill = palette::faded(palette::kAccent, 0.08);
    badgeLook.borderColor = palette::kAccent;
    badgeLook.borderWidth = 1;
    badgeLook.radius = 12;
    badge->setDecoration(badgeLook);
    badge->setPadding(QMargins(8, 3, 10, 3));
    // The box brings a content layout of its own, so the icon and the text get their row in a
    // plain widget placed inside it.
    auto *badgeLine = new QWidget;
    QHBoxLayout *badgeRow = bareRow(badgeLine, 4);
    badgeRow->addWidget(new design::IconView(design::Icon::gppGood, palette::kAccent, 14));
    auto *badgeText = label({u"维证保全"_s, u"Veritrace secured"_s}, theme.text.labelMedium.withWeight(700).withColor(palette::kAccent));
    badgeText->setMaxLines(1);
    badgeRow->addWidget(badgeText);
    badge->contentLayout()->addWidget(badgeLine);
    idWrap->addWidget(badge);
    column->addWidget(idLine);

    // 3. Filter and search.
    auto *buttons = new QWidget;
    auto *buttonWrap = new design::WrapLayout(buttons, 12, 8);
    buttonWrap->setContentsMargins(0, 0, 0, 0);
    buttonWrap->addWidget(noticeButton(design::ButtonVariant::outlined, {u"筛选"_s, u"Filter"_s}, design::Icon::filterList,
                                       u"archiveFilter"_s));
    buttonWrap->addWidget(noticeButton(design::ButtonVariant::outlined, {u"搜索"_s, u"Search"_s}, design::Icon::search,
                                       u"archiveSearch"_s));
    column->addWidget(buttons);

    // 4. The statistics; 5. the entries.
    m_stats = _statRow();
    // Adding the row gives it a parent that will delete it; m_stats stays a plain pointer for
    // statRow().
    column->addWidget(m_stats);
    for (int index = 0; index < entries().size(); ++index) {
        const ArchiveEntry &entry = entries().at(index);
        // The order differs from the struct's, with the title last. Four of the arguments are
        // TextPairs, so swapping two of them would still compile and show texts in the wrong
        // places.
        column->addWidget(_archiveItem(index, entry.status, entry.date, entry.hash, entry.icon, entry.parties, entry.title));
    }

    // 6. More, which only says so.
    column->addWidget(noticeButton(design::ButtonVariant::outlined, {u"加载更多归档文件"_s, u"Load more archive files"_s},
                                   std::nullopt, u"archiveLoadMore"_s),
                      0, Qt::AlignHCenter);
    // Takes the spare height, so that the blocks stay together at the top of a tall page.
    column->addStretch(1);
}

// Makes one card per element of stats, named "archiveStat:0" to "archiveStat:2", and hands them to
// an ArchiveStatRow, whose layout becomes responsible for giving them a parent. The values are
// plain strings, the same in either language; only the captions are pairs.
ArchiveStatRow *ContractArchivePage::_statRow()
{
    const design::AppTheme &theme = design::currentTheme();
    const struct
    {
        TextPair label;
        QString value;
        QColor colour;
    } stats[] = {{{u"归档总数"_s, u"Total archived"_s}, u"1,240"_s, palette::kAccent},
                 {{u"活跃合作方"_s, u"Active partners"_s}, u"84"_s, palette::kAccent},
                 {{u"安全评分"_s, u"Security score"_s}, u"99.8%"_s, palette::kSuccess}};
    QList<QWidget *> cards;
    int index = 0;
    for (const auto &stat : stats) {
        auto *card = new WorkspaceCard(cardLook(2, 14));
        card->setObjectName(u"archiveStat:%1"_s.arg(index++));
        card->contentLayout()->setSpacing(4);
        card->contentLayout()->addWidget(label(stat.label, theme.text.bodySmall.withColor(palette::kGrey)));
        card->contentLayout()->addWidget(new design::StyledLabel(stat.value, theme.text.headlineSmall.withWeight(800).withColor(stat.colour)));
        cards.append(card);
    }
    auto *row = new ArchiveStatRow(cards);
    row->setObjectName(u"archiveStats"_s);
    return row;
}

// Sets the icon on the left and, on the right, a column with the title and status chip, three
// _meta blocks, a rule and the view button. The card is returned without a parent, so the caller
// must place it in a layout.
QWidget *ContractArchivePage::_archiveItem(int index, const TextPair &status, const TextPair &date, const QString &hash,
                                           design::Icon icon, const TextPair &parties, const TextPair &title)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new WorkspaceCard(cardLook(2, 14));
    card->setObjectName(u"archiveItem:%1"_s.arg(index));
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, 12);
    auto *glyph = new design::IconView(icon, palette::kAccent, 24);
    glyph->setBackground(palette::faded(palette::kAccent, 0.1), 48, 10);
    row->addWidget(glyph, 0, Qt::AlignTop);

    // Made without a parent: row->addLayout below attaches it and makes the widgets collected in
    // it children of line. Without that call they would belong to nobody.
    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    auto *head = new QWidget;
    QHBoxLayout *headRow = bareRow(head);
    // The stretch of 1 gives the title the width the chip leaves; the chip is aligned to the top,
    // so it stays there when the title takes more height.
    headRow->addWidget(label(title, theme.text.titleSmall.withWeight(700).withColor(palette::kAccent)), 1);
    auto *chip = new design::DecoratedBox;
    design::BoxDecoration chipLook;
    chipLook.fill = palette::kPanel;
    chipLook.radius = 6;
    chip->setDecoration(chipLook);
    chip->setPadding(QMargins(6, 2, 6, 2));
    // Starts empty, since the binding below is the only place that sets its text.
    auto *statusText = new design::StyledLabel(QString(), theme.text.labelSmall.withWeight(700).withLetterSpacing(0.6)
                                                              .withColor(palette::kGrey));
    statusText->setObjectName(u"archiveStatus:%1"_s.arg(index));
    statusText->setMaxLines(1);
    // If the label is deleted first, the QPointer turns null and the callback does nothing. The
    // captured statusText hides the raw pointer of the same name. status is a reference parameter,
    // and capturing it by value stores a copy, so the callback does not depend on the caller's
    // object. The language is chosen inside the callback, by status.text(), not when the card is
    // built.
    texts().bind([statusText = QPointer<design::StyledLabel>(statusText), status] {
        if (statusText)
            statusText->setText(upperLatin(status.text()));
    });
    chip->contentLayout()->addWidget(statusText);
    headRow->addWidget(chip, 0, Qt::AlignTop);
    right->addWidget(head);
    right->addWidget(_meta(u"archiveMetaLabel:%1:0"_s.arg(index), {u"完成日期"_s, u"Date completed"_s}, date, false));
    right->addWidget(_meta(u"archiveMetaLabel:%1:1"_s.arg(index), {u"签约方"_s, u"Parties involved"_s}, parties, false));
    // The hash has no translation, so the pair is made from one string; true selects the mono
    // style.
    right->addWidget(_meta(u"archiveMetaLabel:%1:2"_s.arg(index), {u"合同哈希"_s, u"Contract hash"_s}, TextPair(hash), true));
    auto *rule = new design::DecoratedBox;
    design::BoxDecoration ruleLook;
    ruleLook.fill = palette::kBorder;
    rule->setDecoration(ruleLook);
    rule->setFixedHeight(1);
    right->addWidget(rule);
    // The caption is the same on each card; the index in the object name tells the buttons apart,
    // "archiveView:0" to "archiveView:2".
    right->addWidget(noticeButton(design::ButtonVariant::filled, {u"查看归档"_s, u"View archive"_s}, std::nullopt,
                                  u"archiveView:%1"_s.arg(index), title),
                     0, Qt::AlignRight);
    row->addLayout(right, 1);
    card->contentLayout()->addWidget(line);
    return card;
}

// Stacks a label, passed through upperLatin, over its value. The object name goes to the label,
// not to the value or the block. The parameter called label hides the label() function, hence
// this->label for the value.
QWidget *ContractArchivePage::_meta(const QString &name, const TextPair &label, const TextPair &value, bool mono)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *key = new design::StyledLabel(QString(), design::AppTextStyles::overlineDataKey(theme.text));
    key->setObjectName(name);
    texts().bind([key = QPointer<design::StyledLabel>(key), label] {
        if (key)
            key->setText(upperLatin(label.text()));
    });
    column->addWidget(key);
    // The colour is set here for the plain style only; the mono style keeps what AppTextStyles
    // gives it.
    column->addWidget(this->label(value, mono ? design::AppTextStyles::monoFieldValue(theme.text)
                                              : theme.text.bodyMedium.withColor(palette::kNearBlack)));
    return block;
}

} // namespace velmora::workspace
