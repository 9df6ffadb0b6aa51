// The serial driver behind the reader's C interface, as the read worker calls it: one
// driver for the process, configured before each start of the worker (the port number
// the calls are given is not used: the device comes from the driver's options).
#pragma once

#include "platform/sdtapi.h"
#include "tamsik/serial_reader.h"

// Replaces the driver (its line closed) by one with these options. Call it only while no
// worker runs.
void ConfigureSerialReader(const SerialReaderOptions& options);

// The reader's calls on the configured driver, with the given photo decoder and the
// driver's own account of its line (StateText).
ReaderInterface SerialReaderTable(int (*decodePhoto)(const char*, int));
