#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/contracts/contract_page.h"

namespace velmora::workspace {

class ArchiveStatRow;

// "/contracts/archive": the institution's heading, filter and search buttons, three statistics (side by
// side from 560 pixels, stacked below) and three sample entries; every button shows a demo notice.
// Object names: "archiveFilter", "archiveSearch", "archiveStats", "archiveStat:<index>",
// "archiveItem:<index>", "archiveStatus:<index>", "archiveMetaLabel:<index>:<0..2>",
// "archiveView:<index>", "archiveLoadMore".
class ContractArchivePage : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractArchivePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    ArchiveStatRow *statRow() const { return m_stats; }

private:
    QWidget *_archiveItem(int index, const TextPair &status, const TextPair &date, const QString &hash,
                          design::Icon icon, const TextPair &parties, const TextPair &title);
    QWidget *_meta(const QString &name, const TextPair &label, const TextPair &value, bool mono);
    ArchiveStatRow *_statRow();

    ArchiveStatRow *m_stats = nullptr;
};

} // namespace velmora::workspace
