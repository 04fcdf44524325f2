#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/kit/text_pair.h"

#include <QList>

class QVBoxLayout;

namespace velmora::design {
class RecordItem;
}

namespace velmora::workspace {

class WorkspacePage;

// An anchored piece of evidence as the evidence lists show it (fixed content).
struct EvidenceRecord
{
    QString title; // the same in both languages
    TextPair subtitle;
    design::Icon icon;
    QString evidenceId; // the detail page's id
};

// The hub's records and the records page's, in order.
const QList<EvidenceRecord> &evidenceHubRecords();
const QList<EvidenceRecord> &evidenceAllRecords();

// The detail page of `evidenceId`: "/evidence/detail/" and the id as one path segment.
QString evidenceDetailLocation(const QString &evidenceId);

// The content hash shown for a record: "0x7f3a…", the id's first 8 characters, "…c91".
QString evidenceContentHash(const QString &evidenceId);

// A row per record into `list`, each opening the record's detail page through `open`; the subtitles
// follow the language through `texts`.
QList<design::RecordItem *> addEvidenceRows(QVBoxLayout *list, const QList<EvidenceRecord> &records,
                                           TranslatedTexts &texts, const std::function<void(const QString &)> &open);

} // namespace velmora::workspace
