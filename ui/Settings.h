// The user's settings file: on Linux $XDG_CONFIG_HOME/velk/velk.conf (by default
// ~/.config/velk/velk.conf). Open it with QSettings(kSettingsOrganisation, kSettingsApplication).
#pragma once

inline constexpr const char* kSettingsOrganisation = "velk";
inline constexpr const char* kSettingsApplication = "velk";
