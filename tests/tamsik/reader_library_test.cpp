// Choosing and loading the reader library and photo decoder: the setting, the environment
// and the packaged default; a library that cannot be loaded or lacks a function is named
// on the station's status line, and the station stays up without reading.
#include "platform/gbk.h"
#include "tamsik/linked_reader.h"
#include "platform/profile.h"
#include "tamsik/read_cycle.h"
#include "common/record/settings.h"
#include "simulated_reader.h"
#include "station_folder.h"
#include "tamsik/station_window.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::string kReaderWithoutRead = READER_WITHOUT_READ;
const std::string kPackagedReader = PackagedLibraryPath(kPackagedReaderLibrary);
const std::string kPackagedDecoder = PackagedLibraryPath(kPackagedDecoderLibrary);

TEST(ReaderLibrary, EnvironmentThenSettingThenPackaged)
{
    EXPECT_EQ(ChooseLibraryPath("/site/libsdtapi.so", "/ini/libsdtapi.so", "/pkg"), "/site/libsdtapi.so");
    EXPECT_EQ(ChooseLibraryPath("", "/ini/libsdtapi.so", "/pkg"), "/ini/libsdtapi.so");
    EXPECT_EQ(ChooseLibraryPath(nullptr, GbkFromUtf8("/读卡器/libsdtapi.so"), "/pkg"), "/读卡器/libsdtapi.so");
    EXPECT_EQ(ChooseLibraryPath(nullptr, "", "/pkg"), "/pkg");
    // In a build tree the packaged simulated reader is the one beside the programs.
    EXPECT_EQ(kPackagedReader, std::string(SUITE_BIN_DIR) + "/libsdtapi.so");
}

TEST(ReaderLibrary, ReaderSectionOfTheSettingsAndTheEnvironment)
{
    TempDir dir(true);
    WriteFileAtomic("Vossa.ini", "[Reader]\r\nSdtApi=/opt/maker/libsdtapi.so\r\nWltRs=/opt/maker/libwltrs.so\r\n");
    ReaderLibraryPaths paths = ConfiguredReaderLibraries();
    EXPECT_EQ(paths.reader, "/opt/maker/libsdtapi.so");
    EXPECT_EQ(paths.decoder, "/opt/maker/libwltrs.so");

    setenv(kReaderLibraryVariable, "/tmp/other.so", 1);
    paths = ConfiguredReaderLibraries();
    unsetenv(kReaderLibraryVariable);
    EXPECT_EQ(paths.reader, "/tmp/other.so");
    EXPECT_EQ(paths.decoder, "/opt/maker/libwltrs.so");
}

TEST(ReaderLibrary, FaultNamesTheLibraryAndTheMissingFunction)
{
    TempDir dir;
    const std::string missing = dir.file("absent.so");
    const struct {
        ReaderLibraryPaths paths;
        std::string fault;
    } cases[] = {
        {{kPackagedReader, kPackagedDecoder}, ""},
        {{kReaderWithoutRead, kPackagedDecoder}, "libreader_without_read.so 缺少函数 SDT_ReadBaseMsg"},
        {{missing, kPackagedDecoder}, "无法加载 absent.so"},
        {{kPackagedReader, kReaderWithoutRead}, "libreader_without_read.so 缺少函数 GetBmp"},
        {{kPackagedReader, missing}, "无法加载 absent.so"},
        // The reader is named first when both fail.
        {{missing, kReaderWithoutRead}, "无法加载 absent.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.reader + " " + c.paths.decoder);
        const LinkedReader linked = LoadReaderLibraries(c.paths);
        EXPECT_EQ(Utf8FromGbk(linked.fault), c.fault);
        // Whatever is missing answers as an absent reader instead of crashing the caller.
        unsigned char text[kTextSize];
        unsigned char photo[kPhotoSize];
        unsigned int textLength = 0;
        unsigned int photoLength = 0;
        if (!c.fault.empty()) {
            EXPECT_FALSE(linked.reader.ReadBaseMsg(1001, text, &textLength, photo, &photoLength, 0) == kSdtSuccess &&
                         linked.reader.DecodePhoto("image.wlt", kInterfaceUsb) == 1);
        }
    }
}

TEST(ReaderLibrary, StationWithAnIncompleteLibraryShowsTheFaultAndStaysUp)
{
    TempDir dir(true);
    WriteSettingsFile("[Display]\nDialog=0\nSound=0\n[Save]\nAutoSave=1\n[Reader]\nSdtApi=" + kReaderWithoutRead + "\n");
    LoadSettings();
    PrepareReader(std::string("Card=") + kDemoCard + "\n");
    const LinkedReader linked = LoadLinkedReader();
    ASSERT_FALSE(linked.fault.empty());

    CTamsikDlg window(linked.reader, StationWindowOptions{.readerFault = linked.fault});
    window.show();
    EXPECT_FALSE(WaitUntil([&] { return window.StatusText().toStdString() != linked.fault; }, 1500));
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.WorkerState(), kReadRunning);
    EXPECT_FALSE(FileExists("bmp/basemsg.txt"));
    window.OnCommand(kIdTbExit);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
