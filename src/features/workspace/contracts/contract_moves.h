#pragma once

#include <QString>

class QWidget;

namespace velmora::workspace {

// How a control of the contracts flow moves: push (stacked on the current page, back returns to it),
// replace (takes the current page's place), go (the location's page becomes the whole stack), or pop.
enum class ContractMoveKind { push, replace, go, pop };

// The flow's locations.
namespace contract_locations {
inline const QString kCentre = QStringLiteral("/contracts");
inline const QString kGenerate = QStringLiteral("/contracts/generate");
inline const QString kGenerateReview = QStringLiteral("/contracts/generate/review");
inline const QString kEdit = QStringLiteral("/contracts/edit");
inline const QString kEditClauses = QStringLiteral("/contracts/edit/clauses");
inline const QString kVerifyPending = QStringLiteral("/contracts/verify/pending");
inline const QString kVerifyResult = QStringLiteral("/contracts/verify/result");
inline const QString kSign = QStringLiteral("/contracts/sign");
inline const QString kSignedSuccess = QStringLiteral("/contracts/signed-success");
inline const QString kArchive = QStringLiteral("/contracts/archive");
inline const QString kMessages = QStringLiteral("/messages");
} // namespace contract_locations

// Moves the router above `context`; `location` is unused for a pop. Nothing happens without a router.
void moveContractFlow(QWidget *context, ContractMoveKind kind, const QString &location = {});

} // namespace velmora::workspace
