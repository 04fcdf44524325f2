#pragma once

#include "core/navigation/page.h"

#include <QString>

namespace velmora::design {
class AppTopBar;
class StyledLabel;
}

namespace velmora::settings {

// The title and body of a legal document in one language.
struct LegalDocumentTexts
{
    QString title;
    QString body;
};

// "privacy" is the privacy policy; any other type (including "terms") the user agreement. Both are
// placeholders until the official texts exist.
LegalDocumentTexts legalDocumentTexts(const QString &type, bool chinese);

// "/settings/legal/:type": one legal document.
class LegalDocumentPage : public navigation::Page
{
    Q_OBJECT
public:
    LegalDocumentPage(state::ProviderContainer &container, const QString &type, QWidget *parent = nullptr);

    const QString &type() const { return m_type; }
    QString title() const;
    QString body() const;

    void retranslate() override;

private:
    QString m_type;
    design::AppTopBar *m_topBar;
    design::StyledLabel *m_body;
};

} // namespace velmora::settings
