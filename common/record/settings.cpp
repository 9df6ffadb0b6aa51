// The process-wide settings record, read from and written to "Vossa.ini" in the working
// directory.
#include "common/record/settings.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the options in one record of static storage: LoadSettings fills it, the setters change it
// in memory, and SaveSettings writes part of it back in one batch. Before the first load the
// getters see zeros and empty strings. Units are converted at the edges, so print offsets are
// scaled while loading and a USB index gains its base in SetPortNumber. There is no lock; the
// sound accessors use atomic operations, the other accessors plain memory.
constexpr int kUsbPortBase = 1000;
constexpr int kPrintOffsetScale = 10; // the file holds millimetres, memory tenths

Settings g_settings;

// A missing key yields defaultValue, so each call in LoadSettings also fixes what a station
// without that entry starts with.
int ReadInt(const char* section, const char* key, int defaultValue, const std::string& file)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, file.c_str()));
}

// A switch: 1 (or any other number but 0), warn, on or yes switch it on; 0, off or no off;
// anything else (or nothing) leaves the default.
bool ReadSwitch(const char* section, const char* key, bool defaultValue, const std::string& file)
{
    char value[16] = {};
    GetPrivateProfileString(section, key, "", value, sizeof value, file.c_str());
    std::string word(value);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))
        return std::atoi(word.c_str()) != 0;
    if (word == "warn" || word == "on" || word == "yes")
        return true;
    if (word == "off" || word == "no")
        return false;
    return defaultValue;
}

// Copies a folder and ends it with '/' when it is not empty and does not end with one yet.
void CopyFolder(char* dst, size_t size, std::string_view folder)
{
    CopyGbk(dst, size, folder);
    const size_t len = std::strlen(dst);
    // The length is taken after the copy, so it describes what the buffer holds. With a size of
    // 260, a text of 258 characters still gets its '/' at index 258 and the terminator at 259; one
    // of 259 has no room and is left without.
    if (len > 0 && dst[len - 1] != '/' && len + 1 < size) {
        dst[len] = '/';
        dst[len + 1] = '\0';
    }
}

// Longer save folder text than the 260-byte setting holds; read whole to be told apart.
constexpr size_t kSavePathReadSize = 4096;

} // namespace

// Built from the current directory at each call, so the working directory must be settled before
// LoadSettings and stay the same until SaveSettings, or the two use different files.
std::string SettingsPath() { return CurrentDirGbk() + "/Vossa.ini"; }

void LoadSettings()
{
    const std::string file = SettingsPath();
    const std::string cwd = CurrentDirGbk();
    Settings& s = g_settings;
    s = Settings{};

    s.dialog = ReadInt("Display", "Dialog", 1, file);
    s.loadLast = ReadInt("Display", "LoadLast", 0, file);
    s.reservedTime = ReadInt("Display", "ReservedTime", 0, file);
    s.fontColorR = ReadInt("Display", "FontColor.R", 0, file);
    s.fontColorG = ReadInt("Display", "FontColor.G", 0, file);
    s.fontColorB = ReadInt("Display", "FontColor.B", 0, file);
    GetPrivateProfileString("Display", "BgBmp", "", s.bgBmp, sizeof s.bgBmp, file.c_str());
    if (s.bgBmp[0] == '\0')
        CopyGbk(s.bgBmp, sizeof s.bgBmp, cwd + "/bg.bmp");
    s.sound = ReadInt("Display", "Sound", 1, file);
    s.clear = ReadInt("Display", "Clear", 1, file);

    s.autoUnreg = ReadInt("Hotkey", "AutoUnreg", 0, file);

    s.autoSave = ReadInt("Save", "AutoSave", 0, file);
    s.maxCount = ReadInt("Save", "MaxCount", 100, file);
    // A folder too long to hold its final '/' would put the files beside it under glued
    // names: the default folder serves instead, and when even that is too long (a deep
    // working folder) there is none: the station then refuses to read rather than write
    // "bmpersons.txt" beside its settings.
    std::string savePath(kSavePathReadSize, '\0');
    savePath.resize(GetPrivateProfileString("Save", "SavePath", "", savePath.data(), kSavePathReadSize, file.c_str()));
    if (savePath.empty() || !SavePathFits(savePath.c_str()))
        savePath = cwd + "/bmp/";
    if (SavePathFits(savePath.c_str()))
        CopyFolder(s.savePath, sizeof s.savePath, savePath);

    s.portType = ReadInt("Port", "Type", 0, file);
    s.comPort = ReadInt("Port", "COMPort", 1, file);
    s.usbPort = ReadInt("Port", "USBPort", kUsbPortBase + 1, file);

    s.readAppend = ReadInt("Card", "ReadAppend", 0, file);

    // Edited by hand, never written.
    s.checks.expired = ReadSwitch("Checks", "Expired", true, file);
    s.checks.notYetValid = ReadSwitch("Checks", "NotYetValid", true, file);
    s.checks.minor = ReadSwitch("Checks", "Minor", false, file);
    s.checks.numberMismatch = ReadSwitch("Checks", "NumberMismatch", true, file);

    s.xPosFront = ReadInt("Print", "xPosFront", 0, file) * kPrintOffsetScale;
    s.yPosFront = ReadInt("Print", "yPosFront", 0, file) * kPrintOffsetScale;
    s.xPosBack = ReadInt("Print", "xPosBack", 0, file) * kPrintOffsetScale;
    s.yPosBack = ReadInt("Print", "yPosBack", 0, file) * kPrintOffsetScale;
}

bool SaveSettings()
{
    const Settings& s = g_settings;
    auto entry = [](const char* section, const char* key, std::string value) {
        return ProfileWrite{section, std::string(key), std::move(value)};
    };
    auto number = [](int value) { return std::to_string(value); };
    // Just the port key of the current type is written: USBPort for type 1, otherwise COMPort. A
    // change to the other port number stays in memory.
    const bool usb = s.portType == 1;
    // LoadLast, AutoUnreg, ReadAppend and the print offsets are not in this list, so changing them
    // in the record would not save them.
    const std::vector<ProfileWrite> writes = {
        entry("Display", "FontColor.R", number(s.fontColorR)),
        entry("Display", "FontColor.G", number(s.fontColorG)),
        entry("Display", "FontColor.B", number(s.fontColorB)),
        entry("Display", "Dialog", number(s.dialog)),
        entry("Display", "ReservedTime", number(s.reservedTime)),
        entry("Display", "Sound", number(s.sound)),
        entry("Display", "BgBmp", s.bgBmp),
        entry("Display", "Clear", number(s.clear)),
        entry("Save", "SavePath", s.savePath),
        entry("Save", "AutoSave", number(s.autoSave)),
        entry("Save", "MaxCount", number(s.maxCount)),
        entry("Port", "Type", number(s.portType)),
        usb ? entry("Port", "USBPort", number(s.usbPort)) : entry("Port", "COMPort", number(s.comPort)),
    };
    return WritePrivateProfileBatch(SettingsPath().c_str(), writes);
}

const Settings& GetSettings() { return g_settings; }

int GetDialog() { return g_settings.dialog; }
int GetLoadLast() { return g_settings.loadLast; }
int GetReservedTime() { return g_settings.reservedTime; }
// The sound switch is the one setting the station changes while its worker reads it.
int GetSound() { return std::atomic_ref<int>(g_settings.sound).load(); }
const char* GetBgBmp() { return g_settings.bgBmp; }
int GetClear() { return g_settings.clear; }
CardCheckSwitches GetCardChecks() { return g_settings.checks; }
void SetCardChecks(const CardCheckSwitches& checks) { g_settings.checks = checks; }
int GetAutoSave() { return g_settings.autoSave; }
int GetMaxCount() { return g_settings.maxCount; }
const char* GetSavePath() { return g_settings.savePath; }
int GetPortType() { return g_settings.portType; }
int GetComPort() { return g_settings.comPort; }
int GetUsbPort() { return g_settings.usbPort; }
int GetXPosFront() { return g_settings.xPosFront; }
int GetYPosFront() { return g_settings.yPosFront; }
int GetXPosBack() { return g_settings.xPosBack; }
int GetYPosBack() { return g_settings.yPosBack; }

void SetDialog(int value) { g_settings.dialog = value; }
void SetReservedTime(int value) { g_settings.reservedTime = value; }
// Pairs with the atomic load in GetSound; a plain write here would race with the worker.
void SetSound(int value) { std::atomic_ref<int>(g_settings.sound).store(value); }
void SetBgBmp(const char* gbkPath) { CopyGbk(g_settings.bgBmp, sizeof g_settings.bgBmp, gbkPath); }
void SetClear(int value) { g_settings.clear = value; }
void SetAutoSave(int value) { g_settings.autoSave = value; }
void SetMaxCount(int value) { g_settings.maxCount = value; }
// Counts the '/' that CopyFolder would add and leaves one byte for the terminator. A folder of 258
// characters without '/' needs 259 and fits; one of 259 fits only if it already ends with '/'. The
// empty string fits too.
bool SavePathFits(const char* gbkPath)
{
    const size_t len = std::strlen(gbkPath);
    const bool needsSeparator = len > 0 && gbkPath[len - 1] != '/';
    return len + (needsSeparator ? 1 : 0) < sizeof g_settings.savePath;
}

bool SetSavePath(const char* gbkPath)
{
    // Tested before the copy, so a refusal leaves the old folder untouched and CopyFolder never
    // has to cut the text.
    if (!SavePathFits(gbkPath))
        return false;
    CopyFolder(g_settings.savePath, sizeof g_settings.savePath, gbkPath);
    return true;
}
// Selects which field GetPortNumber and SetPortNumber work on, so set the type before the number.
void SetPortType(int value) { g_settings.portType = value; }

// For USB this is the stored value with its base, not the index: passing 1001 back to
// SetPortNumber would store 2001.
int GetPortNumber() { return g_settings.portType == 1 ? g_settings.usbPort : g_settings.comPort; }

void SetPortNumber(int index)
{
    if (g_settings.portType == 1)
        g_settings.usbPort = index + kUsbPortBase;
    else
        g_settings.comPort = index;
}
