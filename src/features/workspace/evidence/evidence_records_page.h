#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class RecordItem;
}

namespace velmora::workspace {

// All anchored records at "/evidence/records", each opening its detail page.
class EvidenceRecordsPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit EvidenceRecordsPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    QList<design::RecordItem *> rows() const { return m_rows; }

private:
    QList<design::RecordItem *> m_rows;
};

} // namespace velmora::workspace
