/*
 * Builds the two screens of contract generation on the shared page frame: a template picker with
 * two party fields, then a bordered box of placeholder text with a button bar under it. The first
 * screen holds its choice as an index and mirrors it into the tiles, so both change through one
 * method. Neither the choice nor the names travel onward, because the button between the screens
 * pushes a bare location. Texts are registered with the page's text bindings, which rewrite them
 * in place, and the hand-written bindings guard their widgets with weak pointers.
 */
#include "features/workspace/contracts/contract_generation_pages.h"

#include "design_system/components/labeled_field.h"
#include "design_system/components/section_headers.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/ui_language.h"
#include "features/workspace/contracts/contract_palette.h"
#include "screen_kit/scroll_body.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A template's position here is also its tile's index, its object name suffix and the value stored
// as the selection.
const QList<TextPair> &templates()
{
    static const QList<TextPair> list = {{u"主服务协议（MSA）"_s, u"MSA — Services"_s},
                                         {u"双向保密协议（NDA）"_s, u"NDA — Mutual"_s}};
    return list;
}

// One selectable template: a radio mark and the label on a tappable surface, pale primary while
// selected.
class TemplateTile : public QAbstractButton
{
public:
    TemplateTile(TranslatedTexts &texts, const TextPair &label, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The binding belongs to the page's texts and not to the tile, so it holds a weak pointer
        // and does nothing once the tile is gone. The label is captured by value because the
        // parameter is a reference.
        texts.bind([self = QPointer<TemplateTile>(this), label] {
            if (self) {
                self->setText(label.text());
                self->update();
            }
        });
    }

    // The tile keeps its own flag and does not use the button's checked state, so a click alone
    // changes nothing here. The page must call this on the old and the new tile.
    void setSelectedTile(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelectedTile() const { return m_selected; }
    QSize sizeHint() const override { return QSize(200, 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::AppTheme &theme = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A theme may leave primaryContainer unset, which shows as an invalid colour; primary then
        // supplies the tint, so a selected tile still stands out from the surface colour.
        const QColor container = theme.colors.primaryContainer.isValid() ? theme.colors.primaryContainer
                                                                         : theme.colors.primary;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? contract_palette::faded(container, 0.2) : theme.colors.surface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // The mark is 20 wide and centred vertically: in a tile 56 high it starts at 56 / 2 - 10 =
        // 18 and ends at 38. The ring is drawn 1 inside it, so its pen of width 2 stays within the
        // mark, and the inset of 5 leaves a dot 10 wide.
        const QRectF mark(16, height() / 2.0 - 10, 20, 20);
        painter.setPen(QPen(theme.colors.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.colors.primary);
            painter.drawEllipse(mark.adjusted(5, 5, -5, -5));
        }
        const design::TextStyle style = theme.text.titleSmall.withWeight(600).withColor(theme.colors.onSurface);
        painter.setFont(style.font());
        painter.setPen(style.color);
        // The text starts at 48, which is the left inset 16, the mark 20 and a gap of 12. Taking
        // 60 off the width leaves 12 free on the right: a tile 200 wide gives the text 48 to 188.
        painter.drawText(QRectF(48, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_selected = false;
};

} // namespace

ContractGenerationStep1Page::ContractGenerationStep1Page(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractGenerationStep1Page"_s);
    const design::AppTheme &theme = design::currentTheme();
    QVBoxLayout *column = setUpContractPage(Leading::back, {u"生成合同"_s, u"Generate contract"_s}, {});
    const design::TextStyle caption = theme.text.bodySmall.withColor(contract_palette::kGrey);
    const auto sectionHeader = [this](const TextPair &title) {
        auto *header = new design::SectionHeader(title.text());
        texts().bind(header->label(), title);
        return header;
    };

    column->addWidget(sectionHeader({u"模板"_s, u"Template"_s}));
    column->addWidget(label({u"选择基础模板"_s, u"Pick a base template"_s}, caption));
    for (int index = 0; index < templates().size(); ++index) {
        auto *tile = new TemplateTile(texts(), templates().at(index));
        tile->setObjectName(u"templateTile:%1"_s.arg(index));
        // The index is captured by value, so each tile keeps its own position after the loop has
        // moved on.
        connect(tile, &QAbstractButton::clicked, this, [this, index] { selectTemplate(index); });
        m_tiles.append(tile);
        column->addWidget(tile);
    }
    // Must come after the loop, since selecting marks just the tiles already in the list. It
    // brings the first tile's look into line with the starting value of m_selected.
    selectTemplate(0);

    column->addSpacing(8);
    column->addWidget(sectionHeader({u"签约方"_s, u"Parties"_s}));
    column->addWidget(label({u"协议上的法定名称"_s, u"Legal names on the agreement"_s}, caption));
    const QList<QPair<QString, TextPair>> parties = {{u"partyA"_s, {u"甲方"_s, u"Party A"_s}},
                                                     {u"partyB"_s, {u"乙方"_s, u"Party B"_s}}};
    for (const auto &[name, partyLabel] : parties) {
        auto *field = new design::TextArea(QString(), 1, 1);
        field->setObjectName(name);
        auto *labelled = new design::LabeledField(partyLabel.text(), field);
        texts().bind(labelled->caption(), partyLabel);
        // No member keeps the field, so code that wants its text has to look it up by object name.
        column->addWidget(labelled);
    }
    column->addSpacing(8);
    column->addWidget(moveButton(design::ButtonVariant::filled, {u"继续审阅"_s, u"Continue to review"_s},
                                 std::nullopt, ContractMoveKind::push, contract_locations::kGenerateReview,
                                 u"generateContinue"_s));
    column->addStretch(1);
}

// Stores the index, then tells each tile whether it is the chosen one, which clears the earlier
// choice in the same pass. With index 1 and two tiles, tile 0 gets false and tile 1 gets true. An
// index outside the list would be stored and leave no tile marked.
void ContractGenerationStep1Page::selectTemplate(int index)
{
    m_selected = index;
    // The header's list holds plain widgets because the tile class is local to this source file.
    // The cast relies on the constructor appending nothing but TemplateTile objects.
    for (int i = 0; i < m_tiles.size(); ++i)
        static_cast<TemplateTile *>(m_tiles.at(i))->setSelectedTile(i == index);
}

// Just the last line follows the language; the clause headings are in English either way.
QString ContractGenerationStep2Page::reviewText(bool chinese)
{
    return u"Clause 1. Scope of Services\n\nClause 2. Fees & billing\n\nClause 3. Confidentiality\n\n"_s
           + (chinese ? u"…（静态占位正文）"_s : u"… (static placeholder body)"_s);
}

ContractGenerationStep2Page::ContractGenerationStep2Page(state::ProviderContainer &container, QWidget *parent)
    : ContractPage(container, parent)
{
    setObjectName(u"ContractGenerationStep2Page"_s);
    const design::AppTheme &theme = design::currentTheme();

    // The bar is made before the frame because the frame takes it as an argument. It sits under
    // the scrolling column, and equal stretches give both buttons the same share of the width.
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(16, 8, 16, 16);
    row->setSpacing(12);
    row->addWidget(moveButton(design::ButtonVariant::outlined, {u"返回"_s, u"Back"_s}, std::nullopt,
                              ContractMoveKind::pop, {}, u"generateBack"_s), 1);
    row->addWidget(moveButton(design::ButtonVariant::filled, {u"完成"_s, u"Finish"_s}, std::nullopt,
                              ContractMoveKind::go, contract_locations::kCentre, u"generateFinish"_s), 1);

    QVBoxLayout *column = setUpContractPage(Leading::back, {u"审阅并导出"_s, u"Review & export"_s}, {}, buttons);
    auto *text = new design::StyledLabel(QString(), theme.text.bodyMedium.withHeight(1.4).withColor(theme.colors.onSurface));
    text->setObjectName(u"reviewText"_s);
    // The text comes from a function of the language and not from a TextPair, so it is bound by
    // hand here; the label itself starts out empty.
    texts().bind([text = QPointer<design::StyledLabel>(text)] {
        if (text)
            text->setText(reviewText(design::isChineseUi()));
    });
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(12, 12, 12, 12);
    innerColumn->addWidget(text);
    innerColumn->addStretch(1);
    CardLook look = cardLook(1, 8);
    // Without padding the scroll area reaches the card's border. The inset of 12 belongs to the
    // scrolled content instead and moves with the text.
    look.padding = QMargins(0, 0, 0, 0);
    auto *box = new WorkspaceCard(look);
    box->setObjectName(u"reviewBox"_s);
    // The stretch given when the box is added lets it take the spare height, while this minimum
    // keeps it usable in a low window. Longer text scrolls inside the box.
    box->setMinimumHeight(320);
    box->contentLayout()->addWidget(kit::scrollBody(inner));
    column->addWidget(box, 1);
}

} // namespace velmora::workspace
