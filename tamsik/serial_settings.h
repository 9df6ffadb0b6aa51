// Which reader driver the station uses, and the serial driver's settings, from the
// station folder's "Vossa.ini" [Reader]: Driver=serial chooses the station's own serial
// driver (otherwise the reader library is loaded); Device= a device path or "auto";
// Baud= the line's rate. The configuration and baud-rate dialogs write Device and Baud.
#pragma once

#include "tamsik/serial_reader.h"

#include <optional>
#include <string>

constexpr const char* kReaderDriverKey = "Driver";
constexpr const char* kSerialDriverName = "serial";
constexpr const char* kSerialDeviceKey = "Device";
constexpr const char* kSerialBaudKey = "Baud";

// The Driver value as written (GBK); empty when there is none.
std::string ConfiguredReaderDriver();

// The serial driver's options from the settings; nothing, with the reason (GBK) in fault,
// when Baud is not one of the reader's rates.
std::optional<SerialReaderOptions> LoadSerialReaderOptions(std::string& fault);

bool SaveSerialDevice(const std::string& device);
bool SaveSerialBaud(unsigned baud);
