#pragma once

#include <QLatin1StringView>

// Every preference key of the application, with its owner. A key not listed here belongs to no one;
// add new keys here first so that no two features collide.
namespace velmora::storage::PreferenceKeys {

// Written through PreferencesStore.
inline constexpr QLatin1StringView kLocaleCode{"locale_code"}; // string: "zh" or "en"; absent = system
inline constexpr QLatin1StringView kClientProxyBypassSystem{"client_proxy_bypass_system"}; // bool
inline constexpr QLatin1StringView kClientProxyUseCustom{"client_proxy_use_custom"}; // bool
inline constexpr QLatin1StringView kClientProxyAddress{"client_proxy_address"}; // string, trimmed; absent when empty

// Start-up.
inline constexpr QLatin1StringView kFirstLaunchHandled{"app_first_launch_battery_guide_v1"}; // bool

// IM alert sound and mute.
inline constexpr QLatin1StringView kImSoundEnabled{"im_sound_enabled"}; // bool
inline constexpr QLatin1StringView kImMuteCurrentConversation{"im_mute_current_conversation"}; // bool
inline constexpr QLatin1StringView kImMessageMutedConversationIds{"im_message_muted_conversation_ids"}; // string

// IM push.
inline constexpr QLatin1StringView kImPushCachedMyUserId{"im_push_cached_my_user_id_v1"}; // int
inline constexpr QLatin1StringView kImPushShownNotificationIds{"im_push_shown_notif_ids_v1"}; // string
inline constexpr QLatin1StringView kImPushPendingCallInviteJson{"im_push_pending_call_invite_json"}; // string
inline constexpr QLatin1StringView kImPushPendingCallInviteAtMs{"im_push_pending_call_invite_at_ms"}; // int

// The IM message cache and pending outbox are not preferences: they are files per user and
// conversation (features/im/data/im_replay_store.h).

} // namespace velmora::storage::PreferenceKeys
