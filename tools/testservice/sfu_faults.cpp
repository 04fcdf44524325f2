/*
 * Reads and writes the fault settings as JSON. Three tables pair enum values with their JSON
 * texts, and readNamed() and nameOf() search them in opposite directions, so reading and writing
 * agree on the spelling. update() applies the given entries to a copy and takes it over only when
 * each one was accepted, while toJson() reports the whole state under the same keys.
 */
#include "sfu_faults.h"

namespace velmora::testservice {
namespace {

template <typename Enum>
struct Named
{
    const char *name;
    Enum value;
};

// A value added to one of these enums needs a row in its table: without it, update() refuses the
// name and toJson() writes an empty text.
constexpr Named<SfuSessionReply> kSessionReplies[] = {
    {"normal", SfuSessionReply::Normal},
    {"unavailable", SfuSessionReply::Unavailable},
    {"empty_token", SfuSessionReply::EmptyToken},
};
constexpr Named<SfuFaults::Revision> kRevisions[] = {
    {"increasing", SfuFaults::Revision::Increasing},
    {"stale", SfuFaults::Revision::Stale},
    {"absent", SfuFaults::Revision::Absent},
    {"text", SfuFaults::Revision::Text},
};
constexpr Named<SfuMsidForm> kMsidForms[] = {
    {"msid", SfuMsidForm::Attribute},
    {"ssrc", SfuMsidForm::SsrcLine},
};

// The match is exact, case included. A value that is not a string reads as empty text, which no
// row has, so it is refused too. The target is written only on a match.
template <typename Enum, size_t N>
bool readNamed(const QJsonValue &value, const Named<Enum> (&table)[N], Enum *out)
{
    for (const auto &entry : table) {
        if (value.toString() == QLatin1StringView(entry.name)) {
            *out = entry.value;
            return true;
        }
    }
    return false;
}

template <typename Enum, size_t N>
QString nameOf(Enum value, const Named<Enum> (&table)[N])
{
    for (const auto &entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

} // namespace

// Returns an empty string on success, else a message with the first refused key. Keys left out
// keep their current setting. With {"extra_candidates": 1001, "refuse_handshake": true} the count
// is out of range, so refuse_handshake stays as it was too.
QString SfuFaults::update(const QJsonObject &object)
{
    SfuFaults next = *this;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        bool ok = true;
        // The type is tested along with the key, so a known key with a wrong type ends in the last
        // branch like an unknown one. toInt(-1) yields -1 for a fraction: offers_before_answer
        // takes 0 and 64 but refuses 2.5 and 65.
        if (key == u"session_reply")
            ok = readNamed(value, kSessionReplies, &next.sessionReply);
        else if (key == u"revision")
            ok = readNamed(value, kRevisions, &next.revision);
        else if (key == u"msid_form")
            ok = readNamed(value, kMsidForms, &next.msidForm);
        else if (key == u"refuse_handshake" && value.isBool())
            next.refuseHandshake = value.toBool();
        else if (key == u"stall_handshake" && value.isBool())
            next.stallHandshake = value.toBool();
        else if (key == u"withhold_answers" && value.isBool())
            next.withholdAnswers = value.toBool();
        else if (key == u"duplicate_offers" && value.isBool())
            next.duplicateOffers = value.toBool();
        else if (key == u"candidates_before_answer" && value.isBool())
            next.candidatesBeforeAnswer = value.toBool();
        else if (key == u"upper_case_types" && value.isBool())
            next.upperCaseTypes = value.toBool();
        else if (key == u"offers_before_answer" && value.isDouble() && value.toInt(-1) >= 0 && value.toInt() <= 64)
            next.offersBeforeAnswer = value.toInt();
        else if (key == u"extra_candidates" && value.isDouble() && value.toInt(-1) >= 0 && value.toInt() <= 1000)
            next.candidatesBeforeAnswerCount = value.toInt();
        else if (key == u"candidates_after_answer" && value.isDouble() && value.toInt(-1) >= 0 && value.toInt() <= 100000)
            next.candidatesAfterAnswerCount = value.toInt();
        else
            ok = false;
        if (!ok)
            return u"Unknown fault or bad value: "_qs + key;
    }
    *this = next;
    return {};
}

QJsonObject SfuFaults::toJson() const
{
    // A new setting needs its key both here and in update(), so that a reported object can be
    // handed back.
    return QJsonObject{{"session_reply", nameOf(sessionReply, kSessionReplies)},
                       {"refuse_handshake", refuseHandshake},
                       {"stall_handshake", stallHandshake},
                       {"withhold_answers", withholdAnswers},
                       {"duplicate_offers", duplicateOffers},
                       {"revision", nameOf(revision, kRevisions)},
                       {"candidates_before_answer", candidatesBeforeAnswer},
                       {"offers_before_answer", offersBeforeAnswer},
                       {"extra_candidates", candidatesBeforeAnswerCount},
                       {"candidates_after_answer", candidatesAfterAnswerCount},
                       {"upper_case_types", upperCaseTypes},
                       {"msid_form", nameOf(msidForm, kMsidForms)}};
}

} // namespace velmora::testservice
