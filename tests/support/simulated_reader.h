// The simulated reader the build puts beside the programs, loaded as the station loads
// its reader libraries; one table for the whole test process.
#pragma once

#include "tamsik/linked_reader.h"

inline const ReaderInterface& SimulatedReader()
{
    static const LinkedReader linked = LoadReaderLibraries(
        {PackagedLibraryPath(kPackagedReaderLibrary), PackagedLibraryPath(kPackagedDecoderLibrary)});
    return linked.reader;
}
