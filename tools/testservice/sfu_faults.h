#pragma once

#include "sfu_sdp.h"

#include <QJsonObject>
#include <QString>

namespace velmora::testservice {

// How GET /im/calls/sfu-session answers.
enum class SfuSessionReply { Normal, Unavailable, EmptyToken };

// The faults and forms the control API sets on the SFU for the engines' tests (README.md, "SFU"). Every
// field starts at the well-behaved value, and a reset of the service brings them back.
struct SfuFaults
{
    SfuSessionReply sessionReply = SfuSessionReply::Normal;
    bool refuseHandshake = false; // the upgrade is answered 403
    bool stallHandshake = false; // the connection is accepted and the upgrade never answered
    bool withholdAnswers = false; // client offers are counted and never answered
    bool duplicateOffers = false; // every offer of the SFU is sent twice
    enum class Revision { Increasing, Stale, Absent, Text } revision = Revision::Increasing;
    bool candidatesBeforeAnswer = false; // the answer waits until the first local candidate went out
    int offersBeforeAnswer = 0; // offers of the SFU sent between a client offer and its answer
    int candidatesBeforeAnswerCount = 0; // unreachable candidates sent before an answer
    int candidatesAfterAnswerCount = 0; // unreachable candidates sent after an answer
    bool upperCaseTypes = false; // "OFFER", "ANSWER", "CANDIDATE", "BYE"
    SfuMsidForm msidForm = SfuMsidForm::Attribute;

    // Changes the fields that `object` names; returns an error text for a value it cannot take.
    QString update(const QJsonObject &object);
    QJsonObject toJson() const;
};

} // namespace velmora::testservice
