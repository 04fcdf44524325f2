#pragma once

#include <QString>

#include <chrono>
#include <optional>

class QWidget;

namespace velmora::design {

class SnackBarMessenger;

enum class AppSnackBarStyle { standard, emphasis };

struct AppSnackBarOptions
{
    std::optional<std::chrono::milliseconds> duration{}; // none: 3.2 s standard, 5.5 s emphasis
    AppSnackBarStyle style = AppSnackBarStyle::standard;
};

// The client's notices. A new notice always removes the one on screen first. A standard notice closes
// after its duration; an emphasis notice carries the action "知道了" and stays until that action, a
// sideways swipe or the next notice, whatever its duration.
class AppSnackBar
{
public:
    AppSnackBar() = delete;

    static constexpr std::chrono::milliseconds kStandardDuration{3200};
    static constexpr std::chrono::milliseconds kEmphasisDuration{5500};

    // Shows through the messenger above `context`; does nothing when there is none.
    static void show(const QWidget *context, const QString &message, AppSnackBarOptions options = {});
    static void showWithMessenger(SnackBarMessenger *messenger, const QString &message, AppSnackBarOptions options = {});
};

} // namespace velmora::design
