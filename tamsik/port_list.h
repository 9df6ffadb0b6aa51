// The entries of the configuration dialog's port list: the sixteen USB ports, or the
// serial ports that can be opened right now, with the configured port preselected.
#pragma once

#include <QStringList>
#include <functional>

constexpr int kPortListSize = 16;

struct PortList {
    QStringList entries;
    int selected = -1; // -1: no entry selected
};

// True when the serial port COMn can be opened now (present and not in use).
using SerialProbe = std::function<bool(int comNumber)>;

// COMn is /dev/ttyS(n-1): opened without becoming the controlling terminal, without
// waiting for the line, and locked exclusively so a port in use by another program
// counts as unavailable. The port is closed again at once.
bool ProbeSerialPort(int comNumber);

// "USB1" to "USB16", with the entry of portNumber (1001-1016) selected. Out of range,
// the first entry is selected when selectFirstOutOfRange is set, otherwise none.
PortList UsbPortList(int portNumber, bool selectFirstOutOfRange);

// "COMn" for each n from 1 to 16 that the probe accepts; the entry of portNumber is
// selected when it is listed.
PortList SerialPortList(int portNumber, const SerialProbe& probe);

// The port index n whose "USBn" (usb) or "COMn" entry text equals text; 0 when none does.
int PortIndexOfEntry(const QString& text, bool usb);
