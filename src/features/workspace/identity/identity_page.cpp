/*
 * Builds a form once, in the constructor, as one column from top to bottom, and keeps pointers to
 * the chips, the name's line edit and the submit button. A click on a chip goes to _setKind(),
 * which writes m_kind and then updates each chip, so the number and the selection shown agree.
 * Submitting reads neither the name nor the kind; it only asks the router for the "/" route.
 * Labels are bound through texts(), so they follow the language after the page is built.
 */
#include "features/workspace/identity/identity_page.h"

#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/workspace/identity/identity_kind_chip.h"
#include "features/workspace/kit/page_heading.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// The banner on a diagonal blue gradient: a verified-user mark over white, and the two lines.
class TrustBanner : public QWidget
{
public:
    explicit TrustBanner(TranslatedTexts &texts)
    {
        setObjectName(u"identityTrustBanner"_s);
        const design::AppTheme &theme = design::currentTheme();
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(16, 16, 16, 16);
        line->setSpacing(16);
        auto *mark = new design::IconView(design::Icon::verifiedUser, Qt::white, 24, this);
        // An alpha of 51 out of 255 is one fifth opaque, so the gradient shows through the white
        // behind the mark.
        mark->setBackground(QColor(255, 255, 255, 51), 40, 8);
        line->addWidget(mark, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(texts.label({u"由维证提供能力"_s, u"POWERED BY VERITRACE"_s},
                                      theme.text.labelSmall.withColor(QColor(255, 255, 255, 230)).withLetterSpacing(1), this));
        column->addWidget(texts.label({u"银行级加密安全"_s, u"Bank-level encryption security"_s},
                                      theme.text.titleSmall.withWeight(600).withColor(Qt::white), this));
        // The stretch of 1 gives the two lines the width that the mark leaves over.
        line->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The gradient runs from the top-left to the bottom-right corner of the current size, so
        // it is built again at each paint and still spans the banner after a resize.
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, QColor::fromRgba(design::tokens::kBrandBlue));
        gradient.setColorAt(1, QColor::fromRgba(design::tokens::kLightBlue));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

struct KindChoice
{
    design::Icon icon;
    TextPair label;
};

} // namespace

IdentityPage::IdentityPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"IdentityPage"_s);
    const PageFrame frame = setUpFrame({.title = TextPair(u"Velmora"_s)});
    QVBoxLayout *column = frame.column;

    addPageHeading(column, texts(), {u"实名认证"_s, u"Identity verification"_s}, QColor::fromRgba(design::tokens::kBrandBlue),
                   {u"为保障账户安全与交易合规，请完成实名认证。"_s,
                    u"To ensure account security and transaction compliance, please complete real-name authentication."_s});
    column->addWidget(new TrustBanner(texts()));
    column->addSpacing(24);

    // The position in this array is the account kind: 0 for personal, 1 for enterprise. The same
    // number picks the object name, goes to _setKind() and indexes m_chips, so a change of order
    // changes what accountKind() means.
    const KindChoice choices[] = {{design::Icon::person, {u"个人"_s, u"Personal"_s}},
                                  {design::Icon::business, {u"企业"_s, u"Enterprise"_s}}};
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(12);
    for (int kind = 0; kind < 2; ++kind) {
        // The chip starts without a parent and gets one when its row is added to the page's
        // column.
        auto *chip = new IdentityKindChip(choices[kind].icon);
        chip->setObjectName(kind == 0 ? u"identityPersonal"_s : u"identityEnterprise"_s);
        chip->setSelectedKind(kind == m_kind);
        // The chip's constructor takes only an icon, so its label comes from this binding.
        texts().bind(chip, choices[kind].label);
        // The kind is captured by value because the loop variable is gone by the time of a click.
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { _setKind(kind); });
        kinds->addWidget(chip, 1);
        m_chips.append(chip);
    }
    column->addLayout(kinds);
    column->addSpacing(24);

    const TextPair nameLabel(u"法定姓名"_s, u"Full legal name"_s);
    // The field starts with the caption in the current language; the binding below keeps it up to
    // date.
    auto *name = new design::LabeledOutlineTextField({.label = nameLabel.text()});
    name->setObjectName(u"identityName"_s);
    texts().bind(name->caption(), nameLabel);
    m_name = name->lineEdit();
    column->addWidget(name);
    column->addSpacing(16);

    const TextPair submitLabel(u"提交审核"_s, u"Submit for review"_s);
    m_submit = new design::PrimaryButton([this] { _submit(); }, submitLabel.text());
    m_submit->setObjectName(u"identitySubmit"_s);
    texts().bind(m_submit, submitLabel);
    column->addWidget(m_submit);
    // The stretch takes the spare height, which keeps the form at the top of a tall page.
    column->addStretch(1);
}

void IdentityPage::_setKind(int kind)
{
    m_kind = kind;
    // Each chip is set, not just the new one, because the chips do not clear one another: for kind
    // 1, chip 0 gets false and chip 1 gets true.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelectedKind(i == kind);
}

// The name is dropped with the page: the home dashboard becomes the only page.
void IdentityPage::_submit()
{
    // Outside a navigator there is no router, and submitting then does nothing.
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->go(u"/"_s);
}

} // namespace velmora::workspace
