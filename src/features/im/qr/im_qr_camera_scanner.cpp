/*
 * By default the provider yields the factory of the scanner that never reports a code.
 */
#include "features/im/qr/im_qr_camera_scanner.h"

namespace velmora::im {

const state::Provider<ImQrCameraScannerFactory> imQrCameraScannerFactoryProvider([](state::Ref) {
    return ImQrCameraScannerFactory(imMakeUnavailableQrCameraScanner);
});

} // namespace velmora::im
