// Port list entries and the serial port probe.
#include "tamsik/port_list.h"

#include "platform/sdtapi.h"
#include "tamsik/serial_devices.h"

#include <string>

namespace {

QString EntryText(bool usb, int n)
{
    return QString(usb ? "USB%1" : "COM%1").arg(n);
}

} // namespace

bool ProbeSerialPort(int comNumber)
{
    return SerialDevicePresent("/dev/ttyS" + std::to_string(comNumber - 1));
}

PortList UsbPortList(int portNumber, bool selectFirstOutOfRange)
{
    PortList list;
    for (int n = 1; n <= kPortListSize; ++n)
        list.entries << EntryText(true, n);
    // Port 1001 gives index 0 and 1016 gives 15.
    const int index = portNumber - kFirstUsbPort;
    if (index >= 0 && index < kPortListSize)
        list.selected = index;
    else if (selectFirstOutOfRange)
        list.selected = 0;
    return list;
}

PortList SerialPortList(int portNumber, const SerialProbe& probe)
{
    PortList list;
    for (int n = 1; n <= kPortListSize; ++n) {
        if (!probe(n))
            continue;
        // Taken before the append, the size is the index this entry will get. If only COM1 and
        // COM3 answer and port 3 is configured, the selection is 1.
        if (n == portNumber)
            list.selected = int(list.entries.size());
        list.entries << EntryText(false, n);
    }
    return list;
}

// Returns the port's own number, not its row, so gaps in the serial list do not matter.
int PortIndexOfEntry(const QString& text, bool usb)
{
    for (int n = 1; n <= kPortListSize; ++n) {
        if (text == EntryText(usb, n))
            return n;
    }
    return 0;
}
