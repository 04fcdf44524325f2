#pragma once

#include <QString>

namespace velmora::env {

// The service's public endpoint, used when the build sets no base URL.
inline constexpr char16_t kDefaultApiBaseUrl[] = u"https://api.velmora.app";

// The base URL for a build value: trimmed of white space, one trailing "/" removed; an empty or blank
// value (or one that is nothing but a "/") gives kDefaultApiBaseUrl.
QString apiBaseUrlFor(const QString &buildValue);

// The base URL of this build.
QString apiBaseUrl();

// Further build-time values, as configured (empty when not set).
QString inviteLinkBase();
QString extraIceServersJson();
bool disableDefaultStun();
QString meetingInviteHost();
QString mapSearchHost();

} // namespace velmora::env
