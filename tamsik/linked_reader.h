// The reader the station uses, chosen at start: the reader library and photo decoder it
// loads (dlopen), by default the simulated reader packaged with the suite, where a site
// names its reader maker's libraries in "Vossa.ini" [Reader] or in the environment, which
// wins for one run; or, with [Reader] Driver=serial, the station's own serial driver with
// the photo decoder alone.
#pragma once

#include "platform/sdtapi.h"
#include "tamsik/serial_reader.h"

#include <optional>
#include <string>
#include <string_view>

constexpr const char* kReaderSection = "Reader";
constexpr const char* kReaderLibraryKey = "SdtApi";   // the reader's C interface
constexpr const char* kDecoderLibraryKey = "WltRs";   // the photo decoder (GetBmp)
constexpr const char* kReaderLibraryVariable = "TAMSIK_SDTAPI";
constexpr const char* kDecoderLibraryVariable = "TAMSIK_WLTRS";

// File names of the packaged simulated reader.
constexpr const char* kPackagedReaderLibrary = "libsdtapi.so";
constexpr const char* kPackagedDecoderLibrary = "libwltrs.so";

// Paths as dlopen takes them (a name without '/' is looked up where the system finds
// libraries).
struct ReaderLibraryPaths {
    std::string reader;
    std::string decoder;
};

// One library's path: the environment's value when set and not empty, else the setting
// (GBK) when not empty, else the packaged library.
std::string ChooseLibraryPath(const char* environmentValue, std::string_view settingGbk,
                              std::string_view packaged);

// The packaged library of that file name: in the suite's private library folder beside
// the installed programs, else in the folder of the running program (a build tree).
std::string PackagedLibraryPath(std::string_view fileName);

// The two paths for the station in the working directory: its "Vossa.ini" and the
// environment.
ReaderLibraryPaths ConfiguredReaderLibraries();

struct LinkedReader {
    // Every entry is callable: one the libraries do not provide answers as a reader that
    // is not there would (no port, no card, no photo).
    ReaderInterface reader{};
    // GBK status text naming (by file name) the library that failed to load, or the
    // library and the function it lacks; empty when both libraries are whole. The station
    // does not read while it is set.
    std::string fault;
    // The serial driver's options when it is the reader (its dialogs then offer the serial
    // devices).
    std::optional<SerialReaderOptions> serial;
};

// Loads both libraries (they stay loaded for the life of the process). The details of a
// load failure go to standard error as well.
LinkedReader LoadReaderLibraries(const ReaderLibraryPaths& paths);

// The serial driver configured from the settings, with the photo decoder of that path; a
// decoder that cannot be loaded answers kPhotoDecoderMissing (reading goes on).
LinkedReader LoadSerialReader(const std::string& decoderPath);

// The reader the settings choose: LoadReaderLibraries(ConfiguredReaderLibraries()), or the
// serial driver; an unknown Driver is a fault.
LinkedReader LoadLinkedReader();
