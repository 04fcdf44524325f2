#pragma once

#include "features/workspace/kit/text_pair.h"

#include <QList>

class QVBoxLayout;

namespace velmora::design {
class PartnerCard;
}

namespace velmora::workspace {

// A business partner as the matching pages list it (fixed content).
struct MatchingPartner
{
    QString name; // the same in both languages
    TextPair subtitle;
};

// The recommended partners with their match scores, and the matching tab's partners.
const QList<MatchingPartner> &recommendedPartners();
const QList<MatchingPartner> &verifiedPartners();

// The matching pages' title, the same on both.
TextPair partnerMatchingTitle();

// An inert card per partner into `list`, 12 apart; the subtitles follow the language.
QList<design::PartnerCard *> addPartnerCards(QVBoxLayout *list, const QList<MatchingPartner> &partners,
                                             TranslatedTexts &texts);

} // namespace velmora::workspace
