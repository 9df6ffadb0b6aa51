// The [Reader] keys of the serial driver.
#include "tamsik/serial_settings.h"

#include "platform/gbk.h"
#include "tamsik/linked_reader.h"
#include "platform/profile.h"
#include "common/record/settings.h"

#include <cstdlib>

namespace {

// Reads the [Reader] keys through the profile calls and writes Device and Baud back with the same
// calls. The stored text is GBK, so the device path is converted on the way in and again on the
// way out. A missing key reads as empty, which leaves that option at its default.
std::string ReaderSetting(const char* key, const char* fallback)
{
    char value[260] = {};
    GetPrivateProfileString(kReaderSection, key, fallback, value, sizeof value, SettingsPath().c_str());
    return value;
}

} // namespace

std::string ConfiguredReaderDriver()
{
    return ReaderSetting(kReaderDriverKey, "");
}

std::optional<SerialReaderOptions> LoadSerialReaderOptions(std::string& fault)
{
    SerialReaderOptions options;
    const std::string device = ReaderSetting(kSerialDeviceKey, "");
    // "AUTO" in whatever letter case keeps the default device instead of being taken for a path.
    if (!device.empty() && GbkCompareNoCase(device, kAutoDevice) != 0)
        options.device = PathFromGbk(device).string();
    const std::string baud = ReaderSetting(kSerialBaudKey, "");
    if (!baud.empty()) {
        char* end = nullptr;
        const unsigned long rate = std::strtoul(baud.c_str(), &end, 10);
        // The upper bound tests the uncut value: where long has 64 bits, 4294976896 would narrow
        // to 9600 in the cast, yet is refused here.
        if (*end != '\0' || !IsLineRate(static_cast<unsigned>(rate)) || rate > 115200) {
            fault = GbkFromUtf8("串口速率 Baud=" + Utf8FromGbk(baud) + " 无效");
            return std::nullopt;
        }
        options.baud = static_cast<unsigned>(rate);
    }
    return options;
}

bool SaveSerialDevice(const std::string& device)
{
    return WritePrivateProfileString(kReaderSection, kSerialDeviceKey, GbkFromUtf8(device).c_str(),
                                     SettingsPath().c_str());
}

bool SaveSerialBaud(unsigned baud)
{
    return WritePrivateProfileString(kReaderSection, kSerialBaudKey, std::to_string(baud).c_str(),
                                     SettingsPath().c_str());
}
