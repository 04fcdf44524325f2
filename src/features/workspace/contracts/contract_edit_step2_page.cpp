/*
 * Builds the clause editor page from a fixed list of sample clauses. The constructor makes the
 * header actions and the bottom bar first, passes them to setUpContractPage, and fills the column
 * it gets back with a banner, the title, two stat tiles, one card for each clause and an activity
 * list. The editing flag of a clause decides whether its card shows a text area with buttons or
 * plain text with a pencil. The buttons lead to notices, a confirmation or the next page, and no
 * edit is stored. Text composed here is registered through texts().bind.
 */
#include "features/workspace/contracts/contract_edit_step2_page.h"

#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/contracts/contract_blocks.h"
#include "features/workspace/contracts/contract_palette.h"
#include "features/workspace/contracts/contract_text.h"
#include "features/workspace/kit/pill.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace palette = contract_palette;

namespace {

// One entry of the sample agreement. When editing is set, the card shows a text area in place of
// the body, so the body of such an entry can stay empty.
struct Clause
{
    TextPair section;
    TextPair title;
    bool editing;
    TextPair body;
};

// The list is built on the first call and lives until the program ends, so references to its
// entries stay valid. Positions matter: the constructor derives the object names from them and
// fades the entry at index 2.
const QList<Clause> &clauses()
{
    static const QList<Clause> list = {
        {{u"第 1.0 节"_s, u"Section 1.0"_s},
         {u"专业服务范围"_s, u"Scope of professional services"_s},
         false,
         {u"服务方同意按附件 A 交付全面的数字咨询与通信基础设施维护；所有交付物须符合 ISO/IEC 27001 信息安全管理体系标准。"_s,
          u"The Service Provider agrees to deliver comprehensive digital consultation and communication infrastructure "
          u"maintenance as outlined in Exhibit A. All deliverables must meet ISO/IEC 27001 standards for information "
          u"security management systems."_s}},
        {{u"第 2.3 节"_s, u"Section 2.3"_s}, {u"付款条款与计划"_s, u"Payment terms & schedules"_s}, true, {}},
        {{u"第 3.1 节"_s, u"Section 3.1"_s},
         {u"终止与退出策略"_s, u"Termination & exit strategy"_s},
         false,
         {u"任何一方可提前 60 天书面通知终止本协议。终止后，合同期内产生的知识产权仍归客户专属所有。"_s,
          u"Either party may terminate this agreement with 60 days written notice. Upon termination, all intellectual "
          u"property generated during the contract term shall remain the exclusive property of the Client."_s}},
    };
    return list;
}

// Shared by the section heading and the notice of the history button, so both read the same.
const TextPair kRecentActivity{u"最近动态"_s, u"RECENT ACTIVITY"_s};

} // namespace

// The history button and the bar come before setUpContractPage because it takes them as arguments,
// and the content comes after because it needs the returned column.
ContractEditStep2Page::ContractEditStep2Page(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractEditStep2Page"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *history = new design::IconButton(design::Icon::history, palette::kNearBlack);
    history->setObjectName(u"clauseHistory"_s);
    // Passing the page as context drops the connection when the page is destroyed, so the handler
    // can't run on a dead page.
    connect(history, &QAbstractButton::clicked, this, [this] { demoNotice(kRecentActivity); });

    // The bottom bar: a raised white strip at 95% opacity.
    auto *bar = filledBox(palette::faded(Qt::white, 0.95), 0, QMargins(16, 10, 16, 12));
    bar->setObjectName(u"clauseBottomBar"_s);
    auto *buttons = new QWidget;
    // Both buttons are added with stretch 1, so they share the width of the bar evenly whatever
    // the length of their labels.
    QHBoxLayout *buttonRow = bareRow(buttons, 12);
    buttonRow->addWidget(noticeButton(design::ButtonVariant::outlined, {u"保存草稿"_s, u"Save draft"_s},
                                      design::Icon::save, u"clauseSaveDraft"_s), 1);
    buttonRow->addWidget(moveButton(design::ButtonVariant::filled, {u"进入链上校验"_s, u"Proceed to verification"_s},
                                    design::Icon::arrowForward, ContractMoveKind::push,
                                    contract_locations::kVerifyPending, u"clausesProceed"_s), 1);
    bar->contentLayout()->addWidget(buttons);

    QVBoxLayout *column = setUpContractPage(Leading::back, TextPair(u"Velmora"_s),
                                            {history, avatarAction(palette::kAccent, Qt::white)}, bar);

    // 1. The attestation banner.
    column->addWidget(_attestationBanner());

    // 2. The title and "Rename".
    auto *titleRow = new QWidget;
    QHBoxLayout *titleLine = bareRow(titleRow);
    // Zero margins needn't be set here, since Qt gives a layout nested in another one none by
    // default.
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    titleColumn->addWidget(label({u"服务等级协议"_s, u"Service Level Agreement"_s},
                                 theme.text.headlineSmall.withWeight(800).withColor(palette::kNearBlack)));
    titleColumn->addWidget(label({u"文档编号：#TRX-591-0924"_s, u"Document ID: #TRX-591-0924"_s},
                                 theme.text.bodySmall.withColor(palette::kGrey)));
    // The stretch gives the title the free width, while the rename button keeps its own and is
    // held to the top, level with the heading and not centred against both lines.
    titleLine->addLayout(titleColumn, 1);
    titleLine->addWidget(noticeButton(design::ButtonVariant::text, {u"重命名"_s, u"Rename"_s}, design::Icon::editNote,
                                      u"clauseRename"_s),
                         0, Qt::AlignTop);
    column->addWidget(titleRow);

    // 3. The two stat tiles.
    auto *tiles = new QWidget;
    QHBoxLayout *tileRow = bareRow(tiles, 12);
    // The first tile has an icon and no dot, the second a dot and no icon.
    tileRow->addWidget(_statTile({u"版本历史"_s, u"Version history"_s}, {u"3 个修订"_s, u"3 revisions"_s},
                                 design::Icon::update, false), 1);
    tileRow->addWidget(_statTile({u"状态"_s, u"Status"_s}, {u"草稿模式"_s, u"Draft mode"_s}, std::nullopt, true), 1);
    column->addWidget(tiles);

    // 4. The clauses.
    for (int index = 0; index < clauses().size(); ++index) {
        const Clause &clause = clauses().at(index);
        // The arguments don't follow the field order of Clause: body and flag come before section
        // and title. Three of them are of the same type, so the compiler wouldn't notice a swap.
        QWidget *card = _clauseCard(index, clause.body, clause.editing, clause.section, clause.title);
        // The third clause, section 3.1, is drawn at 85% opacity. The test goes by position, so
        // inserting a clause before it would move the fade to another one. The card takes
        // ownership of the effect.
        if (index == 2) {
            auto *opacity = new QGraphicsOpacityEffect(card);
            opacity->setOpacity(0.85);
            card->setGraphicsEffect(opacity);
        }
        column->addWidget(card);
    }

    // 5. Recent activity.
    column->addSpacing(4);
    column->addWidget(label(kRecentActivity, theme.text.labelMedium.withWeight(700).withLetterSpacing(0.8)
                                                 .withColor(palette::kGrey)));
    // The newest entry comes first and has the active dot.
    column->addWidget(_bulletLine(0, {u"您修改了第 2.3 节"_s, u"You modified Section 2.3"_s},
                                  {u"2 分钟前"_s, u"2 mins ago"_s}, true));
    column->addWidget(_bulletLine(1, {u"法务部批准了第 1.0 节"_s, u"Legal Dept approved Section 1.0"_s},
                                  {u"4 小时前"_s, u"4 hours ago"_s}, false));
    // 6. Room to scroll the last line clear of the bar.
    column->addSpacing(100);
    // Takes the spare height in a tall view, so the content stays at the top and isn't spread out.
    column->addStretch(1);
}

// Builds a head strip with the section label above the content, in one of two forms fixed by the
// flag when the card is made; nothing here switches a card over later. The index goes into the
// object names, so clause 0 yields "clauseCard:0", "clauseSection:0" and "clausePencil:0". The
// body is used in the plain form alone.
QWidget *ContractEditStep2Page::_clauseCard(int index, const TextPair &body, bool editing, const TextPair &sectionLabel,
                                            const TextPair &title)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(editing ? 2 : 1, 12);
    look.border = editing ? palette::kAccent : palette::kBorderStrong;
    // No padding, so that the head strip reaches the card's edges; the content below brings its
    // own margins.
    look.padding = QMargins(0, 0, 0, 0);
    auto *card = new WorkspaceCard(look);
    card->setObjectName(u"clauseCard:%1"_s.arg(index));
    if (editing) {
        // The decoration is read back, changed and set again, so the fill and border that came
        // from the look survive and just the shadows are replaced. The shadow is shifted down by
        // 4.
        design::BoxDecoration decoration = card->decoration();
        decoration.shadows = {{palette::faded(palette::kAccent, 0.18), QPointF(0, 4), 14, 0}};
        card->setDecoration(decoration);
    }

    // The head strip.
    auto *head = filledBox(editing ? palette::kAccent : palette::kPanel, 10, QMargins(12, 8, 8, 8));
    auto *headLine = new QWidget;
    QHBoxLayout *headRow = bareRow(headLine);
    auto *section = new design::StyledLabel(QString(), theme.text.labelSmall.withWeight(700).withLetterSpacing(1.0)
                                                           .withColor(editing ? QColor(Qt::white) : palette::kNearBlack));
    section->setObjectName(u"clauseSection:%1"_s.arg(index));
    // The label can't take the pair directly because upperLatin has to work on the text after the
    // language is chosen. The pair is captured by value since the callback can run long after this
    // method returns, and the guard covers a label that is gone by then.
    texts().bind([section = QPointer<design::StyledLabel>(section), sectionLabel] {
        if (section)
            section->setText(upperLatin(sectionLabel.text()));
    });
    headRow->addWidget(section, 1, Qt::AlignVCenter);
    // The card being edited shows a status text and a check mark where the others have a pencil.
    if (editing) {
        headRow->addWidget(label({u"正在编辑…"_s, u"Editing now…"_s},
                                 theme.text.labelSmall.withColor(palette::faded(Qt::white, 0.85))));
        headRow->addWidget(new design::IconView(design::Icon::checkCircle, Qt::white, 16));
    } else {
        auto *pencil = new design::IconButton(design::Icon::edit, palette::kGrey);
        pencil->setObjectName(u"clausePencil:%1"_s.arg(index));
        pencil->setBoxSize(28);
        pencil->setGlyphSize(16);
        // Clicking the pencil shows a notice and leaves the card in its plain form.
        connect(pencil, &QAbstractButton::clicked, this, [this] { demoNotice({u"打开"_s, u"Open"_s}); });
        headRow->addWidget(pencil);
    }
    head->contentLayout()->addWidget(headLine);
    card->contentLayout()->addWidget(head);

    // The content.
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(14, 12, 14, 14);
    contentColumn->setSpacing(8);
    contentColumn->addWidget(label(title, theme.text.titleSmall.withWeight(600)
                                              .withColor(editing ? palette::kAccent : palette::kNearBlack)));
    if (editing) {
        auto *area = new design::TextArea(QString(), 4, 8);
        // This name and those of the two buttons below carry no index, so they are unique only
        // while a single clause has the editing flag, as section 2.3 does in the list.
        area->setObjectName(u"clauseText"_s);
        // The placeholder needs its own binding, with the same guard against a deleted widget.
        texts().bind([area = QPointer<design::TextArea>(area)] {
            if (area)
                area->editor()->setPlaceholderText(TextPair(u"输入条款正文…"_s, u"Enter clause text…"_s).text());
        });
        contentColumn->addWidget(area);
        auto *actions = new QWidget;
        QHBoxLayout *actionRow = bareRow(actions);
        // The leading stretch pushes both buttons to the right.
        actionRow->addStretch(1);
        // Asks before it reports: the handler hands over a question, an explanation and the
        // wording of the action, and doesn't touch the text area itself.
        actionRow->addWidget(button(design::ButtonVariant::text, {u"放弃"_s, u"Discard"_s}, std::nullopt, [this] {
            confirmThenNotice({u"放弃本条条款的编辑？"_s, u"Discard edits to this clause?"_s},
                              {u"未保存的修改将不会生效。当前为演示环境。"_s,
                               u"Unsaved changes will be lost. Demo environment only."_s},
                              {u"放弃"_s, u"Discard"_s});
        }, u"clauseDiscard"_s));
        actionRow->addWidget(noticeButton(design::ButtonVariant::filled, {u"保存条款"_s, u"Save clause"_s}, std::nullopt,
                                          u"clauseSave"_s));
        contentColumn->addWidget(actions);
    } else {
        auto *bodyLine = new QWidget;
        QHBoxLayout *bodyRow = bareRow(bodyLine, 10);
        auto *rule = filledBox(palette::kAccent, 0, {});
        // With just the width fixed, the rule stretches to the height of the wrapped text beside
        // it.
        rule->setFixedWidth(2);
        bodyRow->addWidget(rule);
        bodyRow->addWidget(label(body, theme.text.bodyMedium.withHeight(1.45).withColor(palette::kGrey)), 1);
        contentColumn->addWidget(bodyLine);
    }
    card->contentLayout()->addWidget(content);
    return card;
}

// A small caption above a value, with an optional icon and an optional dot before the value. The
// two are independent; if both were asked for, the icon would come first.
QWidget *ContractEditStep2Page::_statTile(const TextPair &label, const TextPair &value, std::optional<design::Icon> icon,
                                          bool dot)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look = cardLook(1, 12);
    look.padding = QMargins(12, 10, 12, 10);
    auto *tile = new WorkspaceCard(look);
    tile->contentLayout()->setSpacing(6);
    // The parameter named label hides the method of that name, so the method has to be called
    // through this; a bare call wouldn't compile.
    tile->contentLayout()->addWidget(this->label(label, theme.text.bodySmall.withColor(palette::kGrey)));
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, 6);
    if (icon)
        row->addWidget(new design::IconView(*icon, palette::kAccent, 16));
    if (dot) {
        auto *amber = filledBox(palette::kWarning, 4, {});
        // The box has no content to give it a size, so without this it could collapse or be
        // stretched by the row.
        amber->setFixedSize(8, 8);
        row->addWidget(amber, 0, Qt::AlignVCenter);
    }
    row->addWidget(this->label(value, theme.text.titleSmall.withWeight(600).withColor(palette::kNearBlack)), 1);
    tile->contentLayout()->addWidget(line);
    return tile;
}

// Shows a sentence and its time as one selectable text in three styles: bold up to the first
// space, normal, then grey for the time. One widget lets a selection run across all of it, which
// separate labels wouldn't.
QWidget *ContractEditStep2Page::_bulletLine(int index, const TextPair &text, const TextPair &time, bool active)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *line = new QWidget;
    QHBoxLayout *row = bareRow(line, 10);
    auto *dot = filledBox(active ? palette::kAccent : palette::kBorderStrong, 4, {});
    dot->setFixedSize(8, 8);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto *runs = new design::SelectableText;
    runs->setObjectName(u"bulletLine:%1"_s.arg(index));
    runs->setFrameShape(QFrame::NoFrame);
    const design::TextStyle base = theme.text.bodySmall.withColor(palette::kNearBlack);
    // The offsets are worked out inside the callback because they depend on the language. In
    // English the first entry is "You modified Section 2.3" with 24 characters; "You" gives a bold
    // span from 0 of length 3, and the grey span starts at 24 + 2 = 26 and covers the 10
    // characters of "2 mins ago".
    texts().bind([runs = QPointer<design::SelectableText>(runs), text, time, base] {
        if (!runs)
            return;
        const LeadAndRest parts = splitAtFirstSpace(text.text());
        // Lead and rest are joined without a separator, so the rest has to bring the space at
        // which the text was split.
        const QString whole = parts.lead + parts.rest + u"  "_s + time.text();
        const int leadLength = int(parts.lead.size());
        // The 2 stands for the two spaces put before the time above. If that separator changes,
        // this must change too, or the grey span starts at the wrong character.
        const int timeStart = int(parts.lead.size() + parts.rest.size() + 2);
        runs->setContent(whole, base,
                         {{0, leadLength, base.withWeight(700)},
                          {timeStart, int(time.text().size()), base.withColor(palette::kGrey)}});
    });
    row->addWidget(runs, 1);
    return line;
}

// A tinted strip with the shield on the left, two lines of text and a version pill on the right.
// The version is a fixed string, the same in both languages, and isn't linked to the revision
// count in the tile below.
QWidget *ContractEditStep2Page::_attestationBanner()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *banner = filledBox(palette::faded(palette::kAccent, 0.08), 12, QMargins(12, 12, 12, 12));
    auto *shield = new design::IconView(design::Icon::shield, Qt::white, 18);
    shield->setBackground(palette::kAccent, 32, 8);
    QWidget *line = leadingTextRow(
        shield,
        {label({u"维证保全交易"_s, u"Veritrace secured transaction"_s},
               theme.text.titleSmall.withWeight(700).withColor(palette::kAccent)),
         label({u"不可篡改账本校验已启用"_s, u"Immutable ledger verification active"_s},
               theme.text.bodySmall.withColor(palette::kGrey))},
        {new Pill(u"v2.4.1"_s, {.text = palette::kAccent, .background = Qt::white, .border = palette::kBorderStrong})});
    banner->contentLayout()->addWidget(line);
    return banner;
}

} // namespace velmora::workspace
