// Reading the [Store] section.
#include "store/pg/store_settings.h"

#include "platform/gbk.h"
#include "platform/profile.h"

#include <QString>
#include <QSysInfo>

namespace {

// Long enough for any connection string a site writes; a longer one is refused rather
// than cut, since a cut string would connect somewhere else.
constexpr uint32_t kValueSize = 4096;

std::string ReadValue(const char* key, const std::string& path, bool* tooLong)
{
    std::string value(kValueSize, '\0');
    const uint32_t length = GetPrivateProfileString("Store", key, "", value.data(), kValueSize, path.c_str());
    *tooLong = length + 1 >= kValueSize;
    value.resize(length);
    return value;
}

} // namespace

StoreSettings LoadStoreSettings(const std::string& gbkIniPath)
{
    StoreSettings settings;
    bool tooLong = false;
    settings.connection = Utf8FromGbk(ReadValue("Connection", gbkIniPath, &tooLong));
    if (tooLong)
        settings.connection.clear();
    settings.tooLong = tooLong;
    settings.station = Utf8FromGbk(ReadValue("Station", gbkIniPath, &tooLong));
    if (settings.station.empty())
        settings.station = QSysInfo::machineHostName().toStdString();
    return settings;
}

StoreSettings LoadCompanionStoreSettings(const std::string& gbkIniPath, const char* key)
{
    StoreSettings settings = LoadStoreSettings(gbkIniPath);
    bool tooLong = false;
    const std::string own = Utf8FromGbk(ReadValue(key, gbkIniPath, &tooLong));
    if (!own.empty()) {
        settings.connection = tooLong ? std::string() : own;
        settings.tooLong = tooLong;
    }
    return settings;
}
