/*
 * Shows the full list of evidence records, using the same row helper as the hub, and pushes the
 * detail location of the row that is tapped.
 */
#include "features/workspace/evidence/evidence_records_page.h"

#include "features/workspace/evidence/evidence_records.h"
#include "screen_kit/push_location.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

EvidenceRecordsPage::EvidenceRecordsPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"EvidenceRecordsPage"_s);
    const PageFrame frame = setUpFrame({.title = {u"存证记录"_s, u"Evidence records"_s}, .margins = {0, 12, 0, 12}});
    m_rows = addEvidenceRows(frame.column, evidenceAllRecords(), texts(), [this](const QString &location) { kit::pushLocation(this, location); });
    frame.column->addStretch(1);
}

} // namespace velmora::workspace
