/*
 * Shows the hub's short list of evidence records and a bar button leading to the full list. Rows
 * and button alike navigate by pushing a location.
 */
#include "features/workspace/evidence/evidence_hub_page.h"

#include "design_system/components/theme_button.h"
#include "features/workspace/evidence/evidence_records.h"
#include "screen_kit/push_location.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

EvidenceHubPage::EvidenceHubPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"EvidenceHubPage"_s);
    const TextPair allRecords(u"全部记录"_s, u"All records"_s);
    // The button is made before the frame because `setUpFrame` takes it as one of the bar's
    // actions.
    m_allRecords = new design::ThemeButton(design::ButtonVariant::text, allRecords.text());
    m_allRecords->setObjectName(u"evidenceAllRecords"_s);
    connect(m_allRecords, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/evidence/records"_s); });
    texts().bind(m_allRecords, allRecords);

    const PageFrame frame = setUpFrame({.title = {u"证据"_s, u"Evidence"_s}, .actions = {m_allRecords}, .margins = {}});
    // The shared helper builds the rows and reports the tapped location; pushing it is left to
    // this page.
    m_rows = addEvidenceRows(frame.column, evidenceHubRecords(), texts(), [this](const QString &location) { kit::pushLocation(this, location); });
    frame.column->addStretch(1);
}

} // namespace velmora::workspace
