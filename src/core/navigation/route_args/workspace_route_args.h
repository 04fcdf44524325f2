#pragma once

// Inputs of the business workspace and settings routes that carry a path parameter.

#include <QString>

namespace velmora::navigation {

// "/negotiations/:negotiationId/room" and ".../summary".
struct NegotiationRouteArgs
{
    QString negotiationId;
};

// "/evidence/detail/:evidenceId".
struct EvidenceDetailRouteArgs
{
    QString evidenceId;
};

// "/finance/contract/:contractId".
struct ContractFinAnalysisRouteArgs
{
    QString contractId;
};

// "/settings/legal/:type".
struct LegalDocumentRouteArgs
{
    QString type;
};

} // namespace velmora::navigation
