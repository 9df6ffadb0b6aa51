// Listing the serial devices and asking a reader for its module number.
#include "tamsik/serial_choice.h"

#include "platform/sdtapi.h"
#include "tamsik/serial_devices.h"

std::vector<SerialDeviceEntry> SerialDeviceEntries(const SerialReaderOptions& options)
{
    std::vector<SerialDeviceEntry> entries{{QStringLiteral("自动"), kAutoDevice}};
    for (const std::string& device : MatchingSerialDevices(options.autoPatterns))
        if (SerialDevicePresent(device))
            entries.push_back({QString::fromStdString(device), device});
    if (SerialEntryIndex(entries, options.device) < 0) {
        const QString text = QString::fromStdString(options.device);
        entries.push_back({SerialDevicePresent(options.device) ? text : text + QStringLiteral("（未连接）"),
                           options.device});
    }
    return entries;
}

int SerialEntryIndex(const std::vector<SerialDeviceEntry>& entries, const std::string& device)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].device == device)
            return static_cast<int>(i);
    return -1;
}

QString FormatModuleNumber(const std::vector<uint8_t>& number)
{
    QString text;
    for (size_t i = 0; i < number.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(number[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString ModuleNumberLine(const SerialReaderOptions& options)
{
    SerialReader reader(options);
    std::vector<uint8_t> number;
    if (reader.ModuleNumber(number) != kSdtSuccess) {
        const std::string state = reader.StateText();
        return QString::fromStdString(state.empty() ? "模块号未知" : state);
    }
    QString line = QStringLiteral("模块号 ") + FormatModuleNumber(number);
    if (options.device == kAutoDevice)
        line += QStringLiteral("（%1）").arg(QString::fromStdString(reader.DevicePath()));
    return line;
}
