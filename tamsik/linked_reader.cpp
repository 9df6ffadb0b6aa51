// Binds the reader interface table to the functions of the loaded libraries.
#include "tamsik/linked_reader.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "tamsik/serial_reader_table.h"
#include "tamsik/serial_settings.h"
#include "common/record/settings.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Answers of the functions a library lacks: no port, no card, no photo.
constexpr int kNoAnswer = 1;
constexpr int kNoCard = 0;

// Captureless lambdas convert to plain function pointers, and initialization is by position, so
// the entries must keep the member order of ReaderInterface. The read worker treats a GetSAMID
// result below 10 as a failed connection, so the 1 given here makes it show the connect failure
// and poll again instead of going on to a card.
const ReaderInterface kAbsentReader{
    [](int) { return kNoAnswer; },
    [](int) { return kNoCard; },
    [](int, unsigned char*, int) { return kNoAnswer; },
    [](int, unsigned char*, int) { return kNoCard; },
    [](int, unsigned char*, int) { return kNoCard; },
    [](int, unsigned char*, unsigned int*, unsigned char*, unsigned int*, int) { return kNoCard; },
    [](int, unsigned int*) { return kNoAnswer; },
    [](int, unsigned int, unsigned int) { return kNoAnswer; },
    [](const char*, int) { return kNoCard; },
};

// The status text names the library by its file name: the status line has room for about
// forty characters, and the whole path goes to standard error.
std::string FaultText(const std::string& library, const char* missingFunction)
{
    // Only the last path component is kept: "/opt/maker/libx.so" gives "libx.so".
    const std::string name = std::filesystem::path(library).filename().string();
    if (missingFunction == nullptr)
        return GbkFromUtf8("无法加载 " + name);
    return GbkFromUtf8(name + " 缺少函数 " + missingFunction);
}

// Opens one library and overwrites table slots with the functions it finds there. The handle is
// never closed, because the bound pointers are used long after the binder is gone. The path and
// the fault text are held by reference, so both must outlive the binder.
class LibraryBinder {
public:
    LibraryBinder(const std::string& path, const char* kind, std::string& fault)
        : m_path(path), m_kind(kind), m_fault(fault)
    {
        // RTLD_NOW makes an unresolved dependency fail here, where it can be reported, rather than
        // at the first call during a read. RTLD_LOCAL keeps one library's symbols from satisfying
        // lookups of the other.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle)
            return;
        std::fprintf(stderr, "tamsik: cannot load the %s: %s\n", m_kind, dlerror());
        // The first fault is kept: both binders write to the same string, and the status line
        // shows a single message.
        if (m_fault.empty())
            m_fault = FaultText(m_path, nullptr);
    }

    // Points the slot at the library's function, or leaves the absent reader's answer.
    template <class Function>
    void Bind(Function& slot, const char* name)
    {
        // The failed load has been reported already, so the slot quietly keeps its default.
        if (!m_handle)
            return;
        if (void* symbol = dlsym(m_handle, name)) {
            // dlsym carries no type information, so nothing checks that the library's function has
            // the slot's signature; a new slot must be declared exactly as the library defines it.
            slot = reinterpret_cast<Function>(symbol);
            return;
        }
        std::fprintf(stderr, "tamsik: the %s %s lacks %s\n", m_kind, m_path.c_str(), name);
        if (m_fault.empty())
            m_fault = FaultText(m_path, name);
    }

private:
    const std::string& m_path;
    const char* m_kind;
    std::string& m_fault;
    void* m_handle = nullptr;
};

std::filesystem::path RunningProgramFolder()
{
    std::error_code error;
    // With the error code overload a failed lookup does not throw but gives an empty path, and the
    // folder is then empty too.
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

std::string ChooseLibraryPath(const char* environmentValue, std::string_view settingGbk, std::string_view packaged)
{
    if (environmentValue && *environmentValue)
        return environmentValue;
    // Only the setting is converted from GBK; the environment's value and the packaged path are
    // passed on byte for byte.
    if (!settingGbk.empty())
        return PathFromGbk(settingGbk).string();
    return std::string(packaged);
}

std::string PackagedLibraryPath(std::string_view fileName)
{
    const std::filesystem::path folder = RunningProgramFolder();
    const std::filesystem::path installed = folder / SUITE_PRIVATE_DIR_FROM_BIN / fileName;
    const std::filesystem::path beside = folder / fileName;
    std::error_code error;
    // The folder of the program is used only when the installed file is absent and the other
    // exists. With neither present the installed path is returned, so the load failure names the
    // place where the library is expected.
    if (!std::filesystem::exists(installed, error) && std::filesystem::exists(beside, error))
        return beside.string();
    return installed.lexically_normal().string();
}

ReaderLibraryPaths ConfiguredReaderLibraries()
{
    const std::string settings = SettingsPath();
    const auto setting = [&](const char* key) {
        char value[260] = {};
        GetPrivateProfileString(kReaderSection, key, "", value, sizeof value, settings.c_str());
        return std::string(value);
    };
    return {
        ChooseLibraryPath(std::getenv(kReaderLibraryVariable), setting(kReaderLibraryKey),
                          PackagedLibraryPath(kPackagedReaderLibrary)),
        ChooseLibraryPath(std::getenv(kDecoderLibraryVariable), setting(kDecoderLibraryKey),
                          PackagedLibraryPath(kPackagedDecoderLibrary)),
    };
}

LinkedReader LoadReaderLibraries(const ReaderLibraryPaths& paths)
{
    LinkedReader linked{kAbsentReader, {}, {}};
    ReaderInterface& r = linked.reader;
    LibraryBinder reader(paths.reader, "reader library", linked.fault);
    reader.Bind(r.OpenPort, "SDT_OpenPort");
    reader.Bind(r.ClosePort, "SDT_ClosePort");
    reader.Bind(r.GetSAMID, "SDT_GetSAMID");
    reader.Bind(r.StartFindIDCard, "SDT_StartFindIDCard");
    reader.Bind(r.SelectIDCard, "SDT_SelectIDCard");
    reader.Bind(r.ReadBaseMsg, "SDT_ReadBaseMsg");
    reader.Bind(r.GetCOMBaud, "SDT_GetCOMBaud");
    reader.Bind(r.SetCOMBaud, "SDT_SetCOMBaud");
    LibraryBinder decoder(paths.decoder, "photo decoder", linked.fault);
    decoder.Bind(r.DecodePhoto, "GetBmp");
    return linked;
}

LinkedReader LoadSerialReader(const std::string& decoderPath)
{
    LinkedReader linked{kAbsentReader, {}, {}};
    std::optional<SerialReaderOptions> options = LoadSerialReaderOptions(linked.fault);
    if (!options)
        return linked;
    // Without a decoder the station still reads: it shows the card's text and says the
    // decoder is missing (standard error names the library).
    std::string decoderFault;
    int (*decodePhoto)(const char*, int) = [](const char*, int) { return kPhotoDecoderMissing; };
    LibraryBinder decoder(decoderPath, "photo decoder", decoderFault);
    decoder.Bind(decodePhoto, "GetBmp");
    ConfigureSerialReader(*options);
    linked.reader = SerialReaderTable(decodePhoto);
    linked.serial = std::move(options);
    return linked;
}

LinkedReader LoadLinkedReader()
{
    const ReaderLibraryPaths paths = ConfiguredReaderLibraries();
    const std::string driver = ConfiguredReaderDriver();
    if (driver.empty())
        return LoadReaderLibraries(paths);
    if (GbkCompareNoCase(driver, kSerialDriverName) == 0)
        return LoadSerialReader(paths.decoder);
    std::fprintf(stderr, "tamsik: unknown reader driver %s in [Reader] Driver\n", driver.c_str());
    return LinkedReader{kAbsentReader, GbkFromUtf8("未知的读卡器驱动 Driver=") + driver, {}};
}
