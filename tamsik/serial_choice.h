// The serial driver's devices as the configuration and baud-rate dialogs offer them, and
// the module number line the configuration dialog shows for the device chosen.
#pragma once

#include "tamsik/serial_reader.h"

#include <QString>
#include <string>
#include <vector>

struct SerialDeviceEntry {
    QString text;       // as the list shows it
    std::string device; // a path, or "auto"
};

// "自动" first, then every device of the driver's patterns that can be opened now, by name,
// then the configured device when it is none of those, marked when it cannot be opened.
std::vector<SerialDeviceEntry> SerialDeviceEntries(const SerialReaderOptions& options);

// The position of the device in the entries; -1 when it is not there.
int SerialEntryIndex(const std::vector<SerialDeviceEntry>& entries, const std::string& device);

// The module's 16 bytes as four groups of eight hexadecimal digits, "05000100-20250101-...".
QString FormatModuleNumber(const std::vector<uint8_t>& number);

// Asks the reader on the options' device for its module number: "模块号 ..." (with the
// device "auto" found), or what the driver found instead. Waits for the line: call it off
// the window's thread.
QString ModuleNumberLine(const SerialReaderOptions& options);
