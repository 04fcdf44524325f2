#pragma once

// What the negotiation room picks from the device: one image (from the gallery or the camera) and one
// file. Only names and sizes come back; no content is read.

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::workspace {

enum class NegotiationImageSource { gallery, camera };

struct NegotiationPickedFile
{
    QString name;
    qint64 size = 0; // bytes
    friend bool operator==(const NegotiationPickedFile &, const NegotiationPickedFile &) = default;
};

class NegotiationPickers
{
public:
    virtual ~NegotiationPickers() = default;

    // The picked image's file name, or none when the user cancelled. Throws (platform::PlatformException)
    // when the source cannot be used.
    virtual QCoro::Task<std::optional<QString>> pickImage(NegotiationImageSource source) = 0;
    // The picked files, empty when the user cancelled. Throws when there is no picker.
    virtual QCoro::Task<QList<NegotiationPickedFile>> pickFiles() = 0;
};

// The desktop's pickers: the gallery and the file are chosen in the system's open dialog (the
// file-selection service the host registers, "file-selection-unavailable" without one), a file's size
// is read from the file system; there is no camera ("camera-unavailable").
extern const state::Provider<std::shared_ptr<NegotiationPickers>> negotiationPickersProvider;

} // namespace velmora::workspace
