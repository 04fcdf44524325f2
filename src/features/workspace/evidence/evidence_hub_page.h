#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class RecordItem;
class ThemeButton;
}

namespace velmora::workspace {

// The evidence hub at "/evidence": the two latest anchored records, each opening its detail page, and
// the bar's "all records" button.
class EvidenceHubPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit EvidenceHubPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    QList<design::RecordItem *> rows() const { return m_rows; }
    design::ThemeButton *allRecordsButton() const { return m_allRecords; }

private:
    QList<design::RecordItem *> m_rows;
    design::ThemeButton *m_allRecords = nullptr;
};

} // namespace velmora::workspace
