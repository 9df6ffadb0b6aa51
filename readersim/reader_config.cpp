// Reads and writes reader-sim/reader.ini and finds the stored cards.
#include "readersim/reader_config.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Maps the simulator's folder to settings and card paths. Each public call builds its paths anew
// from the current directory, so a change of directory between calls switches to another folder.
// Names from ListDeck or the Card setting become file paths through CardFilePath.
constexpr char kSection[] = "Reader";

std::string SimDir()
{
    return CurrentDirGbk() + "/reader-sim";
}

std::string IniPath()
{
    return SimDir() + "/reader.ini";
}

std::string CardsDir()
{
    return SimDir() + "/cards";
}

// An injected result: present only when the value is a whole number (decimal, 0x hex
// or negative).
std::optional<int> ReadInjected(const char* key, const std::string& ini)
{
    char text[64] = {};
    if (GetPrivateProfileString(kSection, key, "", text, sizeof text, ini.c_str()) == 0)
        return std::nullopt;
    char* end = nullptr;
    // Base 0 picks the radix from the prefix: "0x41" gives 65, "-1" gives -1, and a leading 0
    // means octal, so "010" gives 8.
    const long value = std::strtol(text, &end, 0);
    // Refuses text without digits and text with a tail such as "12abc". A plain "0" is a present
    // result, distinct from no injection.
    if (end == text || *end != '\0')
        return std::nullopt;
    return static_cast<int>(value);
}

// A count from 0 to most; a negative value counts as 0.
int ReadBounded(const char* key, int most, const std::string& ini)
{
    const int value = static_cast<int>(GetPrivateProfileInt(kSection, key, 0, ini.c_str()));
    return std::clamp(value, 0, most);
}

} // namespace

ReaderConfig LoadReaderConfig()
{
    const std::string ini = IniPath();
    ReaderConfig config;
    config.attached = GetPrivateProfileInt(kSection, "Attached", 1, ini.c_str()) != 0;
    char card[260] = {};
    GetPrivateProfileString(kSection, "Card", "", card, sizeof card, ini.c_str());
    config.card = card;
    config.cycleSeconds = static_cast<int>(GetPrivateProfileInt(kSection, "Cycle", 0, ini.c_str()));
    config.baud = GetPrivateProfileInt(kSection, "Baud", static_cast<int>(kDefaultBaud), ini.c_str());
    config.samResult = ReadInjected("SamResult", ini);
    config.findResult = ReadInjected("FindResult", ini);
    config.selectResult = ReadInjected("SelectResult", ini);
    config.readResult = ReadInjected("ReadResult", ini);
    config.addressResult = ReadInjected("AddressResult", ini);
    config.decodeResult = ReadInjected("DecodeResult", ini);
    config.answerDelayMs = ReadBounded("AnswerDelay", 60'000, ini);
    config.noiseBytes = ReadBounded("Noise", 4096, ini);
    char word[16] = {};
    GetPrivateProfileString(kSection, "Answer", "", word, sizeof word, ini.c_str());
    config.answer = GbkCompareNoCase(word, "silent") == 0    ? SerialAnswer::Silent
                    : GbkCompareNoCase(word, "garbage") == 0 ? SerialAnswer::Garbage
                                                             : SerialAnswer::Normal;
    GetPrivateProfileString(kSection, "Unplug", "", word, sizeof word, ini.c_str());
    config.unplugDuringRead = GbkCompareNoCase(word, "read") == 0;
    return config;
}

bool SaveReaderBaud(uint32_t baud)
{
    // The folder has to exist before the ini file can be written into it.
    if (!CreateOneDirectory(SimDir()))
        return false;
    return WritePrivateProfileString(kSection, "Baud", std::to_string(baud).c_str(), IniPath().c_str());
}

std::string CardFilePath(std::string_view cardName, std::string_view extension)
{
    // Bytewise search is sound in GBK, whose second bytes start at 0x40, above '/'. Dots inside a
    // longer name are allowed.
    if (cardName.empty() || cardName == "." || cardName == ".." || cardName.find('/') != std::string_view::npos)
        return {};
    return CardsDir() + "/" + std::string(cardName) + "." + std::string(extension);
}

std::vector<std::string> ListDeck()
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a missing folder yields an empty deck instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(PathFromGbk(CardsDir()), ec)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".msg" && entry.is_regular_file(ec))
            names.push_back(GbkFromUtf8(path.stem().string()));
    }
    // Directory order is unspecified; the card cycle picks by index and needs the same order at
    // each poll.
    std::sort(names.begin(), names.end());
    return names;
}
