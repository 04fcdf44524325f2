/*
 * Shows one legal document as a title bar over a scrolling text. The constructor makes both
 * widgets empty, and retranslate() fills them from legalDocumentTexts() for the stored type and
 * the active language. The title and body are not stored elsewhere: the getters read them back
 * from the widgets.
 */
#include "features/settings/legal_document_page.h"

#include "features/settings/settings_page_parts.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::settings {

LegalDocumentTexts legalDocumentTexts(const QString &type, bool chinese)
{
    // The match is exact and case-sensitive. "Privacy" or an empty type gets the user agreement,
    // not an error.
    if (type == QLatin1StringView("privacy")) {
        return chinese ? LegalDocumentTexts{u"隐私政策"_s, u"隐私政策占位文案。\n上架 App Store 前请替换为正式文本。"_s}
                       : LegalDocumentTexts{u"Privacy policy"_s,
                                            u"Privacy Policy placeholder.\nPlease replace with official policy text "
                                            u"before App Store submission."_s};
    }
    return chinese ? LegalDocumentTexts{u"用户协议"_s, u"用户协议占位文案。\n上架 App Store 前请替换为正式文本。"_s}
                   : LegalDocumentTexts{u"User agreement"_s,
                                        u"User Agreement placeholder.\nPlease replace with official agreement text "
                                        u"before App Store submission."_s};
}

LegalDocumentPage::LegalDocumentPage(state::ProviderContainer &container, const QString &type, QWidget *parent)
    : Page(container, parent)
    , m_type(type)
    , m_topBar(new design::AppTopBar(QString()))
{
    setObjectName(u"LegalDocumentPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 24);
    m_body = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurface));
    m_body->setObjectName(u"body"_s);
    column->addWidget(m_body);
    // Keeps a short text at the top of the page instead of spreading it over the height.
    column->addStretch(1);

    auto *scaffold = new design::PageScaffold(m_topBar, makeTransparentScrollArea(content), nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    // Comes last because it writes to m_topBar and m_body. Called from a constructor, it runs this
    // class's version and not that of a subclass.
    retranslate();
}

QString LegalDocumentPage::title() const { return m_topBar->title(); }

QString LegalDocumentPage::body() const { return m_body->text(); }

// Can be called repeatedly: it looks up both texts anew and replaces the old ones, so title and
// body stay in the same language.
void LegalDocumentPage::retranslate()
{
    const LegalDocumentTexts texts = legalDocumentTexts(m_type, l10n::isChineseActive());
    m_topBar->setTitle(texts.title);
    m_body->setText(texts.body);
}

} // namespace velmora::settings
