// Binds the reader interface table to the functions of the loaded libraries.
#include "linked_reader.h"

#include "display_state.h"
#include "files.h"
#include "gbk.h"
#include "profile.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Answers of the functions a library lacks: no port, no card, no photo.
constexpr int kNoAnswer = 1;
constexpr int kNoCard = 0;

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

// The status text, with the library's whole path when it fits the status line and its
// file name otherwise, so the function's name is never cut off.
std::string FaultText(const char* beforeUtf8, const std::string& library, const char* afterUtf8)
{
    const auto text = [&](const std::string& name) {
        return GbkFromUtf8(beforeUtf8 + name + afterUtf8);
    };
    std::string full = text(library);
    if (full.size() < size_t(kStatusSize))
        return full;
    return text(std::filesystem::path(library).filename().string());
}

class LibraryBinder {
public:
    LibraryBinder(const std::string& path, const char* kindUtf8, std::string& fault)
        : m_path(path), m_kind(kindUtf8), m_fault(fault)
    {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle)
            return;
        std::fprintf(stderr, "tamsik: %s\n", dlerror());
        if (m_fault.empty())
            m_fault = FaultText((std::string("无法加载") + m_kind + " ").c_str(), m_path, "");
    }

    // Points the slot at the library's function, or leaves the absent reader's answer.
    template <class Function>
    void Bind(Function& slot, const char* name)
    {
        if (!m_handle)
            return;
        if (void* symbol = dlsym(m_handle, name)) {
            slot = reinterpret_cast<Function>(symbol);
            return;
        }
        std::fprintf(stderr, "tamsik: %s %s lacks %s\n", m_kind, m_path.c_str(), name);
        if (m_fault.empty())
            m_fault = FaultText((std::string(m_kind) + " ").c_str(), m_path, (std::string(" 缺少函数 ") + name).c_str());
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
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

std::string ChooseLibraryPath(const char* environmentValue, std::string_view settingGbk, std::string_view packaged)
{
    if (environmentValue && *environmentValue)
        return environmentValue;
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
    if (!std::filesystem::exists(installed, error) && std::filesystem::exists(beside, error))
        return beside.string();
    return installed.lexically_normal().string();
}

ReaderLibraryPaths ConfiguredReaderLibraries()
{
    const std::string settings = CurrentDirGbk() + "/Vossa.ini";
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
    LinkedReader linked{kAbsentReader, {}};
    ReaderInterface& r = linked.reader;
    LibraryBinder reader(paths.reader, "读卡器库", linked.fault);
    reader.Bind(r.OpenPort, "SDT_OpenPort");
    reader.Bind(r.ClosePort, "SDT_ClosePort");
    reader.Bind(r.GetSAMID, "SDT_GetSAMID");
    reader.Bind(r.StartFindIDCard, "SDT_StartFindIDCard");
    reader.Bind(r.SelectIDCard, "SDT_SelectIDCard");
    reader.Bind(r.ReadBaseMsg, "SDT_ReadBaseMsg");
    reader.Bind(r.GetCOMBaud, "SDT_GetCOMBaud");
    reader.Bind(r.SetCOMBaud, "SDT_SetCOMBaud");
    LibraryBinder decoder(paths.decoder, "照片解码库", linked.fault);
    decoder.Bind(r.DecodePhoto, "GetBmp");
    return linked;
}

LinkedReader LoadLinkedReader()
{
    return LoadReaderLibraries(ConfiguredReaderLibraries());
}
