/*
 * Holds the fixed evidence records and turns them into list rows for both the hub and the records
 * page. A row's tap passes the location built from its evidence id to the page's `open` callback.
 */
#include "features/workspace/evidence/evidence_records.h"

#include "design_system/components/content_cards.h"
#include "design_system/components/styled_label.h"

#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

TextPair anchoredOn(const QString &date)
{
    return {u"上链 %1 · 维证"_s.arg(date), u"Anchored %1 · Veritrace"_s.arg(date)};
}

} // namespace

const QList<EvidenceRecord> &evidenceHubRecords()
{
    // "bundle-8821" is in this list and in the full one, so both rows open the same detail page.
    static const QList<EvidenceRecord> records = {
        {u"SLA v4 — hash anchor"_s, anchoredOn(u"2026-04-20"_s), design::Icon::description, u"sla-v4"_s},
        {u"Meeting minutes — bundle #8821"_s, anchoredOn(u"2026-04-18"_s), design::Icon::archiveFolder, u"bundle-8821"_s},
    };
    return records;
}

const QList<EvidenceRecord> &evidenceAllRecords()
{
    static const QList<EvidenceRecord> records = {
        {u"SLA v4 — bundle #A-2044"_s, anchoredOn(u"2026-04-20"_s), design::Icon::description, u"bundle-a-2044"_s},
        {u"Meeting minutes — bundle #8821"_s, anchoredOn(u"2026-04-18"_s), design::Icon::archiveFolder, u"bundle-8821"_s},
        {u"Contract PDF — hash only"_s, anchoredOn(u"2026-04-12"_s), design::Icon::description, u"pdf-7712"_s},
    };
    return records;
}

QString evidenceDetailLocation(const QString &evidenceId)
{
    // Encoding keeps the id to one path segment: a "/" in it becomes "%2F". The encoded bytes are
    // plain ASCII, so Latin-1 conversion loses nothing.
    return u"/evidence/detail/"_s + QString::fromLatin1(QUrl::toPercentEncoding(evidenceId));
}

QString evidenceContentHash(const QString &evidenceId)
{
    // Eight characters, a pair of surrogates counting as one.
    qsizetype cut = 0;
    // `cut` counts UTF-16 units and `n` characters, so `left(cut)` never splits a surrogate pair.
    // "sla-v4" ends the loop at 6 and is used whole, and an empty id leaves `cut` at 0. A high
    // surrogate at the very end counts as one unit, which keeps `cut` within the size.
    for (int n = 0; n < 8 && cut < evidenceId.size(); ++n)
        cut += evidenceId.at(cut).isHighSurrogate() && cut + 1 < evidenceId.size() ? 2 : 1;
    return u"0x7f3a…"_s + evidenceId.left(cut) + u"…c91"_s;
}

QList<design::RecordItem *> addEvidenceRows(QVBoxLayout *list, const QList<EvidenceRecord> &records,
                                           TranslatedTexts &texts, const std::function<void(const QString &)> &open)
{
    QList<design::RecordItem *> rows;
    for (const EvidenceRecord &record : records) {
        const QString location = evidenceDetailLocation(record.evidenceId);
        // `open` and `location` are copied into the handler: the reference parameter and the
        // loop's local are gone by the time of a tap.
        auto *row = new design::RecordItem(record.title, record.subtitle.text(), record.icon, [open, location] { open(location); });
        row->setObjectName(u"evidence:"_s + record.evidenceId);
        texts.bind(row->subtitleLabel(), record.subtitle);
        list->addWidget(row);
        rows.append(row);
    }
    return rows;
}

} // namespace velmora::workspace
