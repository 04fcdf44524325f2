/*
 * Holds the fixed partner lists and turns a list into cards. The pages pass one of the lists to
 * addPartnerCards together with their column and their TranslatedTexts.
 */
#include "features/workspace/matching/matching_partners.h"

#include "design_system/components/content_cards.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

const QList<MatchingPartner> &recommendedPartners()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<MatchingPartner> partners = {
        {u"Northwind Trading"_s, {u"物流 · 匹配度 96%"_s, u"Logistics · Match score 96%"_s}},
        {u"Contoso Legal"_s, {u"咨询 · 匹配度 91%"_s, u"Advisory · Match score 91%"_s}},
    };
    return partners;
}

const QList<MatchingPartner> &verifiedPartners()
{
    static const QList<MatchingPartner> partners = {
        {u"Northwind Trading"_s, {u"物流 · 一级认证"_s, u"Logistics · Tier-1 verified"_s}},
        {u"Contoso Legal"_s, {u"咨询 · 维证合作方"_s, u"Advisory · Veritrace partner"_s}},
    };
    return partners;
}

TextPair partnerMatchingTitle() { return {u"资源匹配"_s, u"Resource matching"_s}; }

QList<design::PartnerCard *> addPartnerCards(QVBoxLayout *list, const QList<MatchingPartner> &partners,
                                             TranslatedTexts &texts)
{
    QList<design::PartnerCard *> cards;
    for (const MatchingPartner &partner : partners) {
        // The gap goes before a card, and not before the first, so nothing trails the last one:
        // two partners give a single gap of 12.
        if (!cards.isEmpty())
            list->addSpacing(12);
        auto *card = new design::PartnerCard(partner.name, partner.subtitle.text());
        // The card takes its subtitle as a plain string; binding the label lets a later apply()
        // replace it.
        texts.bind(card->subtitleLabel(), partner.subtitle);
        list->addWidget(card);
        cards.append(card);
    }
    return cards;
}

} // namespace velmora::workspace
