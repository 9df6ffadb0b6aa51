// The reader interface the station ships with: the reader library and photo decoder it
// links by name (the simulated reader here, a vendor's library at a site with hardware).
#pragma once

#include "sdtapi.h"

const ReaderInterface& LinkedReaderInterface();
