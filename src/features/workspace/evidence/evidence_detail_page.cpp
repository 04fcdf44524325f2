/*
 * Lays out a certificate page for one evidence id: a success header, the id in monospace, and a
 * bordered box with the hash text and anchoring time. Everything is built once in the constructor.
 * No record is looked up, so an id that is in neither evidence list gets the same page around its
 * own id and hash text.
 */
#include "features/workspace/evidence/evidence_detail_page.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_text_styles.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/workspace/evidence/evidence_records.h"
#include "features/workspace/kit/hairline_divider.h"
#include "features/workspace/kit/workspace_card.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// The top byte is alpha, so this is an opaque green. The halo below lowers the alpha on a copy.
constexpr QRgb kGreen = 0xFF10B981;

// Makes a selectable text view with an object name. `name` must be a zero-terminated UTF-16
// literal, since `fromUtf16` is given no length.
design::SelectableText *selectable(const QString &text, const design::TextStyle &style, const char16_t *name)
{
    auto *view = new design::SelectableText;
    view->setObjectName(QString::fromUtf16(name));
    view->setContent(text, style);
    return view;
}

} // namespace

EvidenceDetailPage::EvidenceDetailPage(state::ProviderContainer &container, const QString &evidenceId, QWidget *parent)
    : WorkspacePage(container, parent)
    , m_evidenceId(evidenceId)
{
    setObjectName(u"EvidenceDetailPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const QColor green = QColor::fromRgba(kGreen);
    const QColor grey = QColor::fromRgba(design::tokens::kCaption);
    const PageFrame frame = setUpFrame({.title = TextPair(u"Velmora"_s)});
    QVBoxLayout *column = frame.column;

    auto *mark = new design::IconView(design::Icon::verified, green, 36);
    // Copied before the alpha changes, so the icon and the title keep the full green while the
    // circle behind the icon gets 12% of it.
    QColor halo = green;
    halo.setAlphaF(0.12);
    mark->setBackground(halo, 64, -1);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    design::StyledLabel *title = texts().label({u"维证存证成功"_s, u"Veritrace deposit successful"_s},
                                               theme.text.headlineSmall.withWeight(700).withColor(green));
    // The label fills the column's width, so its text is centred inside it. The icon above is
    // instead centred as a widget by the layout's alignment.
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    design::StyledLabel *line = texts().label({u"证据已数字化保全且不可篡改"_s, u"Evidence digitally secured and immutable"_s},
                                              theme.text.bodySmall.withColor(grey));
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addSpacing(32);

    const design::TextStyle caption = theme.text.labelMedium.withColor(grey);
    column->addWidget(texts().label({u"记录编号"_s, u"Record ID"_s}, caption));
    column->addSpacing(8);
    // A copy of the theme's style: setting `monospace` here leaves the body text elsewhere as it
    // was.
    design::TextStyle mono = theme.text.bodyMedium;
    mono.monospace = true;
    m_recordId = selectable(m_evidenceId, mono, u"evidenceRecordId");
    column->addWidget(m_recordId);
    column->addSpacing(24);

    auto *box = new WorkspaceCard(CardLook{.radius = 12,
                                           .padding = QMargins(16, 16, 16, 16),
                                           .fill = Qt::white,
                                           .border = QColor::fromRgba(design::tokens::kSignInBorder)});
    box->contentLayout()->addWidget(texts().label({u"内容哈希"_s, u"Content hash"_s}, caption, box));
    box->contentLayout()->addSpacing(8);
    // The hash text is derived from the id and not computed from any content: "bundle-8821" gives
    // "0x7f3a…bundle-8…c91".
    m_hash = selectable(evidenceContentHash(m_evidenceId), design::AppTextStyles::monoFieldValue(theme.text), u"evidenceHash");
    box->contentLayout()->addWidget(m_hash);
    box->contentLayout()->addWidget(new HairlineDivider(24, box));
    box->contentLayout()->addWidget(texts().label({u"上链时间"_s, u"Anchored at"_s}, caption, box));
    // A plain label with no language binding, because the time reads the same in both languages.
    auto *anchored = new design::StyledLabel(QString::fromUtf16(kAnchoredAt), theme.text.bodyMedium, box);
    anchored->setObjectName(u"evidenceAnchoredAt"_s);
    box->contentLayout()->addWidget(anchored);
    column->addWidget(box);
    column->addStretch(1);
}

} // namespace velmora::workspace
