// Reading the [Privacy] section.
#include "common/record/privacy_settings.h"

#include "platform/profile.h"

#include <algorithm>

PrivacySettings LoadPrivacySettings(const std::string& gbkIniPath)
{
    PrivacySettings settings;
    settings.mask = GetPrivateProfileInt("Privacy", "Mask", 0, gbkIniPath.c_str()) != 0;
    // The value as the profile functions read it; a negative one turns keeping off.
    const int days = static_cast<int>(GetPrivateProfileInt("Privacy", "KeepDays", 0, gbkIniPath.c_str()));
    settings.keepDays = std::max(0, days);
    return settings;
}
