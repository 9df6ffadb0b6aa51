// Reading and writing "Vossa.ini": defaults, the save folder's separator, ports, print
// offsets, and what a save writes and leaves alone.
#include "common/record/settings.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    TempDir dir{true};
    std::string cwd = CurrentDirGbk();

    void WriteIni(const std::string& bytes) { ASSERT_TRUE(WriteFileAtomic("Vossa.ini", bytes)); }
    std::string ReadIni() { return ReadFileBytes("Vossa.ini").value_or("<missing>"); }
};

TEST_F(SettingsTest, DefaultsWithoutAFile)
{
    LoadSettings();
    EXPECT_EQ(GetDialog(), 1);
    EXPECT_EQ(GetLoadLast(), 0);
    EXPECT_EQ(GetReservedTime(), 0);
    EXPECT_EQ(GetSound(), 1);
    EXPECT_EQ(GetClear(), 1);
    EXPECT_EQ(GetAutoSave(), 0);
    EXPECT_EQ(GetMaxCount(), 100);
    EXPECT_EQ(GetPortType(), 0);
    EXPECT_EQ(GetPortNumber(), 1);
    EXPECT_EQ(GetUsbPort(), 1001);
    EXPECT_EQ(GetBgBmp(), cwd + "/bg.bmp");
    EXPECT_EQ(GetSavePath(), cwd + "/bmp/");
    EXPECT_EQ(GetXPosFront(), 0);
    EXPECT_FALSE(FileExists("Vossa.ini")); // reading never creates the file
}

// The card checks: expired, not yet valid and a disagreeing number warn, a minor does not,
// unless [Checks] says otherwise in numbers or words; a word it does not know keeps the
// default.
TEST_F(SettingsTest, CardCheckSwitchesWithTheirDefaults)
{
    struct Case {
        const char* file;
        CardCheckSwitches expected;
    };
    const Case cases[] = {
        {"", {true, true, false, true}},
        {"[Checks]\r\nExpired=0\r\nNotYetValid=off\r\nMinor=1\r\nNumberMismatch=No\r\n", {false, false, true, false}},
        {"[Checks]\r\nMinor=warn\r\nExpired=maybe\r\nNotYetValid=\r\n", {true, true, true, true}},
        {"[checks]\r\nminor=ON\r\nexpired=2\r\n", {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteIni(c.file);
        LoadSettings();
        const CardCheckSwitches got = GetCardChecks();
        EXPECT_EQ(got.expired, c.expected.expired);
        EXPECT_EQ(got.notYetValid, c.expected.notYetValid);
        EXPECT_EQ(got.minor, c.expected.minor);
        EXPECT_EQ(got.numberMismatch, c.expected.numberMismatch);
    }
}

TEST_F(SettingsTest, ReadsAWindowsMadeFileUnchanged)
{
    const std::string bgBmp = GbkFromUtf8("/srv/图片/底图.bmp");
    WriteIni("[Display]\r\nDialog=0\r\nLoadLast=1\r\nReservedTime=-5\r\nFontColor.R=12\r\nBgBmp=" + bgBmp +
             "\r\nSound=0\r\nClear=0\r\n[Hotkey]\r\nAutoUnreg=1\r\n[Save]\r\nAutoSave=1\r\nMaxCount=250\r\n"
             "SavePath=D:/cards\r\n[Port]\r\nType=1\r\nCOMPort=4\r\nUSBPort=1003\r\n[Card]\r\nReadAppend=1\r\n"
             "[Print]\r\nxPosFront=3\r\nyPosFront=-2\r\nxPosBack=0\r\nyPosBack=7\r\n");
    LoadSettings();
    const Settings& s = GetSettings();
    EXPECT_EQ(GetDialog(), 0);
    EXPECT_EQ(GetLoadLast(), 1);
    EXPECT_EQ(GetReservedTime(), -5);
    EXPECT_EQ(s.fontColorR, 12);
    EXPECT_EQ(GetBgBmp(), bgBmp);
    EXPECT_EQ(GetSound(), 0);
    EXPECT_EQ(GetClear(), 0);
    EXPECT_EQ(s.autoUnreg, 1);
    EXPECT_EQ(GetAutoSave(), 1);
    EXPECT_EQ(GetMaxCount(), 250);
    EXPECT_STREQ(GetSavePath(), "D:/cards/");
    EXPECT_EQ(s.readAppend, 1);
    EXPECT_EQ(GetXPosFront(), 30);
    EXPECT_EQ(GetYPosFront(), -20);
    EXPECT_EQ(GetXPosBack(), 0);
    EXPECT_EQ(GetYPosBack(), 70);

    EXPECT_EQ(GetPortNumber(), 1003);
    SetPortNumber(5);
    EXPECT_EQ(GetPortNumber(), 1005);
    EXPECT_EQ(GetComPort(), 4);
}

TEST_F(SettingsTest, FirstSaveWritesTheDefaultsInOrder)
{
    LoadSettings();
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadIni(), "[Display]\r\nFontColor.R=0\r\nFontColor.G=0\r\nFontColor.B=0\r\nDialog=1\r\n"
                         "ReservedTime=0\r\nSound=1\r\nBgBmp=" + cwd + "/bg.bmp\r\nClear=1\r\n"
                         "[Save]\r\nSavePath=" + cwd + "/bmp/\r\nAutoSave=0\r\nMaxCount=100\r\n"
                         "[Port]\r\nType=0\r\nCOMPort=1\r\n");
}

TEST_F(SettingsTest, SaveLeavesUnwrittenKeysAndTheOtherPortAlone)
{
    WriteIni("; station settings\r\n[Display]\r\nLoadLast=1\r\nDialog=1\r\n[Hotkey]\r\nAutoUnreg=1\r\n"
             "[Port]\r\nType=0\r\nCOMPort=2\r\nUSBPort = 1009 \r\n[Card]\r\nReadAppend=1\r\n"
             "[Print]\r\nxPosFront=3\r\n");
    LoadSettings();
    SetDialog(0);
    SetPortNumber(7);
    SetSavePath("/data/cards");
    ASSERT_TRUE(SaveSettings());

    const std::string ini = ReadIni();
    for (const char* kept : {"; station settings\r\n", "LoadLast=1\r\n", "AutoUnreg=1\r\n", "USBPort = 1009 \r\n",
                             "ReadAppend=1\r\n", "xPosFront=3\r\n"})
        EXPECT_NE(ini.find(kept), std::string::npos) << kept;
    EXPECT_NE(ini.find("Dialog=0\r\n"), std::string::npos);
    EXPECT_NE(ini.find("COMPort=7\r\n"), std::string::npos);
    EXPECT_NE(ini.find("SavePath=/data/cards/\r\n"), std::string::npos);

    // What was saved reads back the same, print offsets still scaled once.
    LoadSettings();
    EXPECT_EQ(GetDialog(), 0);
    EXPECT_EQ(GetComPort(), 7);
    EXPECT_EQ(GetUsbPort(), 1009);
    EXPECT_EQ(GetXPosFront(), 30);
}

TEST_F(SettingsTest, SetSavePathAddsOneSeparator)
{
    const struct {
        const char* in;
        const char* held;
    } cases[] = {{"/data/cards", "/data/cards/"}, {"/data/cards/", "/data/cards/"}, {"", ""}};
    for (const auto& c : cases) {
        SetSavePath(c.in);
        EXPECT_STREQ(GetSavePath(), c.held) << c.in;
    }
}

// The setting holds 259 bytes and its terminator: a folder must fit there with its final
// '/'. One that cannot is refused when set (the setting stays) and, read from the file,
// gives way to the default folder; the files never land beside it under glued names.
TEST_F(SettingsTest, SavePathMustHoldItsSeparator)
{
    const std::string fits(258, 'a');
    const std::string fitsWithSeparator = std::string(258, 'b') + "/";
    const std::string tooLong(259, 'c');
    const std::string muchTooLong = "/" + std::string(200, 'd') + "/" + std::string(200, 'e');

    EXPECT_TRUE(SetSavePath(fits.c_str()));
    EXPECT_EQ(GetSavePath(), fits + "/");
    EXPECT_TRUE(SetSavePath(fitsWithSeparator.c_str()));
    EXPECT_EQ(GetSavePath(), fitsWithSeparator);
    for (const std::string& refused : {tooLong, tooLong + "/", muchTooLong}) {
        EXPECT_FALSE(SetSavePath(refused.c_str())) << refused.size();
        EXPECT_EQ(GetSavePath(), fitsWithSeparator);
    }

    const struct {
        std::string inFile;
        std::string held;
    } cases[] = {{fits, fits + "/"}, {fitsWithSeparator, fitsWithSeparator}, {tooLong, cwd + "/bmp/"},
                 {muchTooLong, cwd + "/bmp/"}};
    for (const auto& c : cases) {
        WriteIni("[Save]\r\nSavePath=" + c.inFile + "\r\n");
        LoadSettings();
        EXPECT_EQ(GetSavePath(), c.held) << c.inFile.size();
    }
}

// In a working folder so deep that even the default "<cwd>/bmp/" cannot hold its '/' there
// is no save folder (the station then refuses to read) instead of one cut to "<cwd>/bm"
// or "<cwd>/bmp" that puts "bmpersons.txt" into the working folder.
TEST_F(SettingsTest, DefaultSaveFolderTooLongIsNone)
{
    for (const size_t depth : {254u, 256u}) {
        std::filesystem::path deep = dir.path();
        while (deep.string().size() < depth)
            deep /= std::string(std::min<size_t>(100, depth - deep.string().size() - 1), 'd');
        ASSERT_EQ(deep.string().size(), depth);
        std::filesystem::create_directories(deep);
        std::filesystem::current_path(deep);
        LoadSettings();
        const std::string held = GetSavePath();
        std::filesystem::current_path(dir.path());
        if (depth + 5 < 260)
            EXPECT_EQ(held, deep.string() + "/bmp/");
        else
            EXPECT_EQ(held, "");
    }
}

TEST_F(SettingsTest, SaveReportsAFileItCannotReplace)
{
    LoadSettings();
    std::filesystem::create_directory("Vossa.ini");
    EXPECT_FALSE(SaveSettings());
}

// A settings file made read-only is left as it is, its mode too.
TEST_F(SettingsTest, SaveLeavesAReadOnlyFileAlone)
{
    WriteIni("[Save]\r\nAutoSave=0\r\n");
    std::filesystem::permissions("Vossa.ini", std::filesystem::perms(0444));
    LoadSettings();
    SetAutoSave(1);
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(ReadIni(), "[Save]\r\nAutoSave=0\r\n");
    EXPECT_EQ(std::filesystem::status("Vossa.ini").permissions(), std::filesystem::perms(0444));
}

} // namespace
