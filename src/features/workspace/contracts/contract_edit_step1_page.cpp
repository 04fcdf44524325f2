/*
 * Builds the contract overview page from fixed sample data: a header, a badge, form fields,
 * milestone rows, a risk card, a watchlist, an activity list and a footer, stacked in one column.
 * The constructor does all the work once. It asks setUpContractPage for the column and appends
 * what the private builder methods return, so the order of calls is the order on screen. The
 * builders keep no state and hand back widgets without a parent; adding them to a layout gives
 * them one. Text composed here, such as placeholders and due dates, is registered through
 * texts().bind, with guards for widgets that are already gone.
 */
#include "features/workspace/contracts/contract_edit_step1_page.h"

#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/contracts/contract_blocks.h"
#include "features/workspace/contracts/contract_palette.h"
#include "features/workspace/kit/hairline_divider.h"
#include "screen_kit/notices.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace palette = contract_palette;

namespace {

// Makes a column with no margins and no owner. The caller must pass it to setLayout or addLayout,
// which takes ownership; until then nothing would delete it. The default spacing of 2 suits a
// title with a small line below it, and callers with looser content pass their own.
QVBoxLayout *bareColumn(int spacing = 2)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

// The header widgets come first because setUpContractPage takes them as arguments, and it must run
// before the first addWidget because it returns the column the rest is added to.
ContractEditStep1Page::ContractEditStep1Page(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractEditStep1Page"_s);
    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle small = theme.text.bodySmall;

    // Held to one line because it shares the header with the save button.
    auto *version = label({u"草稿 v2.4"_s, u"Draft v2.4"_s}, theme.text.labelMedium.withColor(palette::kGrey));
    version->setMaxLines(1);
    // The label keeps 8 from the button beside it.
    auto *versionBox = new QWidget;
    QHBoxLayout *versionRow = bareRow(versionBox, 0);
    versionRow->setContentsMargins(0, 0, 8, 0);
    versionRow->addWidget(version, 0, Qt::AlignVCenter);
    // Saves nothing: the click just shows a notice. The text is resolved inside the handler, so
    // its language is the one in force at the click and not the one the page was built in.
    auto *save = button(design::ButtonVariant::filled, {u"保存更改"_s, u"Save changes"_s}, std::nullopt, [this] {
        kit::showNotice(this, TextPair(u"已保存更改（演示）"_s, u"Changes saved (demo)"_s).text());
    }, u"editSave"_s);
    QVBoxLayout *column = setUpContractPage(Leading::close, {u"编辑合同"_s, u"Edit contract"_s}, {versionBox, save});

    // 1. The heading, the last edit and the attestation badge.
    column->addWidget(label({u"服务协议 #591-882"_s, u"Service Agreement #591-882"_s},
                            theme.text.headlineSmall.withWeight(800).withColor(palette::kNearBlack)));
    auto *edited = new QWidget;
    // In this row the label has stretch 1 and takes the width the icon leaves, so a long text has
    // room.
    QHBoxLayout *editedRow = bareRow(edited, 6);
    editedRow->addWidget(new design::IconView(design::Icon::history, palette::kAccent, 16));
    editedRow->addWidget(label({u"2 小时前由 Lena Hart 编辑"_s, u"Last edited 2h ago by Lena Hart"_s},
                               small.withColor(palette::kAccent)), 1);
    column->addWidget(edited);
    // The look is a local copy, so the changed fill and padding stay with this badge and don't
    // reach other cards that start from cardLook.
    CardLook badgeLook = cardLook(0, 8);
    badgeLook.fill = palette::kPanel;
    badgeLook.padding = QMargins(10, 8, 10, 8);
    auto *badge = new WorkspaceCard(badgeLook);
    auto *badgeRow = new QWidget;
    QHBoxLayout *badgeLine = bareRow(badgeRow, 6);
    badgeLine->addWidget(new design::IconView(design::Icon::verifiedUser, palette::kAccent, 16));
    badgeLine->addWidget(label({u"维证保全"_s, u"Veritrace secured"_s}, small.withWeight(600).withColor(palette::kNearBlack)), 1);
    badge->contentLayout()->addWidget(badgeRow);
    column->addWidget(badge);

    // 2. General terms.
    auto *terms = new QWidget;
    // The column has no parent yet, so setLayout has to follow; it also gives the widgets added
    // below their parent.
    QVBoxLayout *termsColumn = bareColumn(6);
    terms->setLayout(termsColumn);
    const design::TextStyle caption = small.withColor(palette::kGrey);
    termsColumn->addWidget(label({u"合同标题"_s, u"Contract title"_s}, caption));
    auto *titleField = new design::AppInput(QString());
    titleField->setObjectName(u"editTitleField"_s);
    // A placeholder is not a label, so it needs its own binding. The callback is held by texts()
    // and could run after the field is deleted; QPointer then reads as null and the callback does
    // nothing, where a raw pointer would dangle. The pair is built and resolved inside, so a rerun
    // picks the wording afresh.
    texts().bind([field = QPointer<design::AppInput>(titleField)] {
        if (field)
            field->lineEdit()->setPlaceholderText(TextPair(u"企业软件许可与维护协议"_s,
                                                           u"Enterprise Software License & Maintenance Agreement"_s).text());
    });
    termsColumn->addWidget(titleField);
    termsColumn->addWidget(label({u"工作范围"_s, u"Scope of work"_s}, caption));
    auto *scope = new design::TextArea(QString(), 4, 6);
    scope->setObjectName(u"editScope"_s);
    // Guarded in the same way as the title field; the placeholder belongs to the inner editor,
    // which is reached through the area.
    texts().bind([scope = QPointer<design::TextArea>(scope)] {
        if (scope)
            scope->editor()->setPlaceholderText(
                TextPair(u"提供端到端通信基础设施……"_s, u"Providing end-to-end communication infrastructure…"_s).text());
    });
    termsColumn->addWidget(scope);
    // Null for the trailing widget makes _sectionCard put its own unfold glyph there.
    column->addWidget(_sectionCard(terms, {u"通用条款"_s, u"General terms"_s}, nullptr));

    // 3. Payment milestones.
    auto *milestones = new QWidget;
    QVBoxLayout *milestoneColumn = bareColumn(8);
    milestones->setLayout(milestoneColumn);
    // Amount, number and share are separate literals, and nothing computes one from another.
    // Whoever changes an amount has to adjust its share by hand.
    milestoneColumn->addWidget(_milestoneRow(u"$12,500.00"_s, {u"2024年10月24日"_s, u"Oct 24, 2024"_s}, 1,
                                             {u"总计 30%"_s, u"30% total"_s}, {u"首次部署"_s, u"Initial deployment"_s}));
    milestoneColumn->addWidget(_milestoneRow(u"$20,000.00"_s, {u"2024年11月15日"_s, u"Nov 15, 2024"_s}, 2,
                                             {u"总计 50%"_s, u"50% total"_s}, {u"UAT 验收"_s, u"UAT approval"_s}));
    // The add button takes the place of the unfold glyph at the right of the heading. Like the
    // save button it leads to a notice, and no row is added to the column.
    column->addWidget(_sectionCard(milestones, {u"付款里程碑"_s, u"Payment milestones"_s},
                                   noticeButton(design::ButtonVariant::text, {u"添加里程碑"_s, u"Add milestone"_s},
                                                design::Icon::add, u"editAddMilestone"_s)));

    // 4.-6. The risk audit, the watchlist and recent activity.
    column->addWidget(_aiRiskCard());
    column->addWidget(_watchlistCard());
    column->addWidget(_recentActivity());

    // 7. On to the clause editor.
    column->addWidget(moveButton(design::ButtonVariant::filled, {u"继续编辑条款"_s, u"Continue to clause editor"_s},
                                 std::nullopt, ContractMoveKind::push, contract_locations::kEditClauses,
                                 u"editContinue"_s));
    // 8. The attestation footer.
    column->addWidget(_attestationFooter());
    // The stretch takes the spare height when the view is taller than the content, so the cards
    // keep their heights and stay at the top.
    column->addStretch(1);
}

// Puts a heading line above the content in one card. Both widgets passed in end up owned by the
// card through its layouts. The trailing widget may be null, in which case a glyph is made for it;
// the content is added unchecked and must not be null.
QWidget *ContractEditStep1Page::_sectionCard(QWidget *content, const TextPair &title, QWidget *trailing)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new WorkspaceCard(cardLook());
    auto *head = new QWidget;
    QHBoxLayout *row = bareRow(head);
    auto *bar = new design::DecoratedBox;
    design::BoxDecoration barLook;
    barLook.fill = palette::kAccent;
    // A radius of 2 is half the bar's width of 4, which rounds its ends fully.
    barLook.radius = 2;
    bar->setDecoration(barLook);
    bar->setFixedSize(4, 18);
    row->addWidget(bar);
    // Stretch 1 lets the title fill the middle and pushes the trailing widget to the right edge.
    row->addWidget(label(title, theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)), 1);
    if (!trailing)
        trailing = new design::IconView(design::Icon::unfoldMore, palette::kLightGrey, 20);
    // A trailing widget that already has a name keeps it, as "editAddMilestone" must to stay
    // findable. One without a name, like the default glyph, becomes "sectionExpand".
    trailing->setObjectName(trailing->objectName().isEmpty() ? u"sectionExpand"_s : trailing->objectName());
    row->addWidget(trailing);
    card->contentLayout()->setSpacing(12);
    card->contentLayout()->addWidget(head);
    card->contentLayout()->addWidget(content);
    return card;
}

// Lays out a numbered circle, then title over due date, then amount over share. The number feeds
// both the circle and the object name: 2 shows "2" and names the card "milestoneRow:2". It should
// therefore differ between rows, or a lookup by name becomes ambiguous.
QWidget *ContractEditStep1Page::_milestoneRow(const QString &amount, const TextPair &due, int number,
                                              const TextPair &share, const TextPair &title)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 10);
    look.padding = QMargins(10, 10, 10, 10);
    auto *card = new WorkspaceCard(look);
    card->setObjectName(u"milestoneRow:%1"_s.arg(number));
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, 10);
    // Digits read the same in both languages, so this label takes a plain string and needs no
    // binding.
    auto *badge = new design::StyledLabel(QString::number(number), theme.text.labelLarge.withWeight(700).withColor(palette::kAccent));
    badge->setAlignment(Qt::AlignCenter);
    auto *circle = new design::DecoratedBox;
    design::BoxDecoration circleLook;
    circleLook.fill = palette::kPanel;
    // Half the fixed side of 32, so the square box is drawn as a circle.
    circleLook.radius = 16;
    circle->setDecoration(circleLook);
    circle->setFixedSize(32, 32);
    circle->contentLayout()->addWidget(badge, 0, Qt::AlignCenter);
    row->addWidget(circle, 0, Qt::AlignTop);
    QVBoxLayout *left = bareColumn();
    left->addWidget(label(title, theme.text.titleSmall.withWeight(600).withColor(palette::kNearBlack)));
    auto *dueLine = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(palette::kGrey));
    // The line joins two pairs, a prefix and a date, so both must be resolved together: the first
    // row reads "Due: Oct 24, 2024" in English. The date is captured by value because the
    // parameter refers to the caller's temporary, which no longer exists when the callback reruns.
    texts().bind([dueLine = QPointer<design::StyledLabel>(dueLine), due] {
        if (dueLine)
            dueLine->setText(TextPair(u"到期："_s, u"Due: "_s).text() + due.text());
    });
    left->addWidget(dueLine);
    // The left column has the stretch and the right one has none, so amount and share keep their
    // natural width and sit at the card's right edge.
    row->addLayout(left, 1);
    QVBoxLayout *right = bareColumn();
    auto *amountLabel = new design::StyledLabel(amount, theme.text.titleSmall.withWeight(700).withColor(palette::kNearBlack));
    amountLabel->setAlignment(Qt::AlignRight);
    right->addWidget(amountLabel);
    auto *shareLabel = label(share, theme.text.labelSmall.withColor(palette::kAccent));
    shareLabel->setAlignment(Qt::AlignRight);
    right->addWidget(shareLabel);
    row->addLayout(right);
    card->contentLayout()->addWidget(line);
    return card;
}

// One warning: an icon, a title, a note and, if given, a button below. The colour is used for both
// icon and title, so they can't drift apart. The action may be null. The row gets no object name
// here because it doesn't know its position; _watchlistCard sets it.
QWidget *ContractEditStep1Page::_watchRow(QWidget *action, const TextPair &note, design::Icon icon,
                                          const QColor &colour, const QColor &tint, const TextPair &title)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(0, 8);
    // A default QColor() is invalid and stands for "no tint". It is turned into transparent so
    // that the ground of the surrounding card shows through.
    look.fill = tint.isValid() ? tint : QColor(Qt::transparent);
    look.padding = QMargins(10, 10, 10, 10);
    auto *card = new WorkspaceCard(look);
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, 10);
    row->addWidget(new design::IconView(icon, colour, 20), 0, Qt::AlignTop);
    QVBoxLayout *text = bareColumn(4);
    text->addWidget(label(title, theme.text.titleSmall.withWeight(700).withColor(colour)));
    text->addWidget(label(note, theme.text.bodySmall.withItalic().withColor(palette::kGrey)));
    // Left alignment keeps the button at its own width; without it the layout would stretch it
    // across the column.
    if (action)
        text->addWidget(action, 0, Qt::AlignLeft);
    row->addLayout(text, 1);
    card->contentLayout()->addWidget(line);
    return card;
}

// One event with a thin vertical rule on its left. The flag changes the colour of that rule and
// the object name; the glyph keeps the accent colour either way.
QWidget *ContractEditStep1Page::_activityLine(design::Icon icon, const TextPair &time, const TextPair &text,
                                              bool accentBorder)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *line = new QWidget;
    // The name tells the state and not the row, so two lines with the same flag would share a
    // name.
    line->setObjectName(accentBorder ? u"activityLine:accent"_s : u"activityLine:plain"_s);
    QHBoxLayout *row = bareRow(line, 10);
    auto *rule = new design::DecoratedBox;
    design::BoxDecoration ruleLook;
    ruleLook.fill = accentBorder ? palette::kAccent : palette::kBorder;
    rule->setDecoration(ruleLook);
    // Fixed in width alone and added without an alignment, so the rule grows with the row when the
    // text wraps.
    rule->setFixedWidth(2);
    row->addWidget(rule);
    auto *glyph = new design::IconView(icon, palette::kAccent, 14);
    glyph->setBackground(palette::kPanel, 28, -1);
    row->addWidget(glyph, 0, Qt::AlignTop);
    QVBoxLayout *column = bareColumn();
    column->addWidget(label(text, theme.text.bodyMedium.withColor(palette::kNearBlack)));
    column->addWidget(label(time, theme.text.bodySmall.withColor(palette::kLightGrey)));
    row->addLayout(column, 1);
    return line;
}

// The card is filled with the accent colour, so texts and icons on it are white. The count of 2
// clauses is part of the fixed sentence and isn't taken from the watchlist.
QWidget *ContractEditStep1Page::_aiRiskCard()
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(0, 14);
    look.fill = palette::kAccent;
    look.padding = QMargins(16, 16, 16, 16);
    auto *card = new WorkspaceCard(look);
    card->setObjectName(u"editRiskCard"_s);
    auto *head = new QWidget;
    QHBoxLayout *row = bareRow(head, 6);
    row->addWidget(new design::IconView(design::Icon::bolt, Qt::white, 18));
    row->addWidget(label({u"AI 风险审计"_s, u"AI RISK AUDIT"_s}, theme.text.titleSmall.withWeight(800).withColor(Qt::white)), 1);
    // Decoration: the same white at a quarter of its strength, twice the size of the bolt, held to
    // the top so that it doesn't centre against the title.
    row->addWidget(new design::IconView(design::Icon::autoAwesome, palette::faded(Qt::white, 0.25), 36), 0, Qt::AlignTop);
    card->contentLayout()->setSpacing(10);
    card->contentLayout()->addWidget(head);
    card->contentLayout()->addWidget(
        label({u"根据当前司法辖区更新，系统识别出 2 条条款存在较高法律风险。"_s,
               u"We've identified 2 clauses with high legal exposure based on current jurisdiction updates."_s},
              theme.text.bodyMedium.withColor(Qt::white)));
    auto *review = noticeButton(design::ButtonVariant::filled, {u"审阅重大风险"_s, u"Review critical risks"_s},
                                std::nullopt, u"editReviewRisks"_s);
    // Uses the card's two colours for the button as well, so that it stands out from the accent
    // ground.
    review->setColors(Qt::white, palette::kAccent);
    card->contentLayout()->addWidget(review);
    return card;
}

// Shows both forms of _watchRow: the first row has a button and a tinted ground, the second passes
// null and an invalid colour and gets neither.
QWidget *ContractEditStep1Page::_watchlistCard()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new WorkspaceCard(cardLook());
    card->contentLayout()->setSpacing(8);
    card->contentLayout()->addWidget(
        label({u"条款关注清单"_s, u"Clause watchlist"_s}, theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)));
    // Made before the row because it is handed in as the row's action; the row's layout then gives
    // it its parent.
    auto *suggest = noticeButton(design::ButtonVariant::text, {u"建议替代方案"_s, u"Suggest alternative"_s},
                                 std::nullopt, u"editSuggestAlternative"_s);
    QWidget *first = _watchRow(
        suggest,
        {u"「数据泄露无限责任」对 SaaS 提供商标记为极高风险。"_s,
         u"\"Unlimited liability for data breaches\" is flagged as extreme risk for SaaS providers."_s},
        design::Icon::warningAmber, palette::kDanger, palette::faded(palette::kDanger, 0.08),
        {u"责任限制"_s, u"Liability limitation"_s});
    // The rows are counted from 0 here, while the milestone rows are counted from 1.
    first->setObjectName(u"watchRow:0"_s);
    QWidget *second = _watchRow(nullptr,
                                {u"当前 15 天通知期低于行业常见的 30 天标准。"_s,
                                 u"Current 15-day notice is below industry standard of 30 days."_s},
                                design::Icon::infoOutline, palette::kWarning, QColor(),
                                {u"终止期限"_s, u"Termination period"_s});
    second->setObjectName(u"watchRow:1"_s);
    card->contentLayout()->addWidget(hairline());
    card->contentLayout()->addWidget(first);
    card->contentLayout()->addWidget(hairline());
    card->contentLayout()->addWidget(second);
    return card;
}

// The list runs from older to newer, and the accent rule marks the newest entry at the bottom.
QWidget *ContractEditStep1Page::_recentActivity()
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(0);
    look.fill = palette::kPanel;
    auto *card = new WorkspaceCard(look);
    card->contentLayout()->setSpacing(10);
    card->contentLayout()->addWidget(
        label({u"最近动态"_s, u"Recent activity"_s}, theme.text.titleMedium.withWeight(700).withColor(palette::kNearBlack)));
    card->contentLayout()->addWidget(_activityLine(design::Icon::circle, {u"今日 10:42"_s, u"10:42 AM today"_s},
                                                   {u"Lena H. 修改了付款条款"_s, u"Lena H. changed payment terms"_s}, false));
    card->contentLayout()->addWidget(_activityLine(design::Icon::edit, {u"刚刚"_s, u"Just now"_s},
                                                   {u"您更新了通用条款"_s, u"You updated general terms"_s}, true));
    return card;
}

// The outer widget exists to put the rule and the strip into one named unit. The zero spacing of
// its column lets the rule touch the strip.
QWidget *ContractEditStep1Page::_attestationFooter()
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(0, 0);
    look.padding = QMargins(12, 12, 12, 12);
    auto *strip = new WorkspaceCard(look);
    auto *shield = new design::IconView(design::Icon::shield, Qt::white, 18);
    shield->setBackground(palette::kAccent, 32, 8);
    // A copy of the theme's style, so switching on monospace affects the hash and no other small
    // text.
    design::TextStyle mono = theme.text.bodySmall.withColor(palette::kGrey);
    mono.monospace = true;
    auto *hash = new design::StyledLabel(u"0x7f8e…3c1a2b"_s, mono);
    hash->setObjectName(u"editFooterHash"_s);
    QWidget *line = leadingTextRow(
        shield,
        {label({u"维证保全哈希"_s, u"Veritrace secured hash"_s}, theme.text.labelMedium.withWeight(600).withColor(palette::kNearBlack)),
         hash},
        {new design::IconView(design::Icon::cloudDone, palette::kLightGrey, 18),
         new design::IconView(design::Icon::lock, palette::kLightGrey, 18)});
    strip->contentLayout()->addWidget(line);

    // The strip under its grey top rule.
    auto *footer = new QWidget;
    footer->setObjectName(u"editAttestationFooter"_s);
    QVBoxLayout *stack = bareColumn(0);
    footer->setLayout(stack);
    stack->addWidget(new HairlineDivider(1));
    stack->addWidget(strip);
    return footer;
}

} // namespace velmora::workspace
