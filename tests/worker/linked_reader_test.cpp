// The worker against the reader library and photo decoder the station loads by default: a stored
// card lying on the simulated reader is read, decoded, shown and archived.
#include "readersim/card_writer.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "simulated_reader.h"
#include "platform/profile.h"
#include "tamsik/read_cycle.h"
#include "recording_window.h"
#include "station_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(LinkedReader, ReadsTheCardOnTheSimulatedReader)
{
    TempDir dir(true);
    std::filesystem::create_directories("reader-sim/cards");
    const CardFields fields{"林小雨", "2", "01", "19920315", "北京市东城区样本路8号", "110101199203150026",
                            "北京市公安局东城分局", "20150101", "20350101"};
    QImage picture(102, 126, QImage::Format_RGB32);
    picture.fill(QColor(180, 140, 120));
    ASSERT_EQ(WriteCard("reader-sim/cards/01-lin", fields, picture), "");
    ASSERT_TRUE(WritePrivateProfileString("Reader", "Card", "01-lin", "reader-sim/reader.ini"));

    const std::string savePath = dir.dir() + "bmp/";
    UseWorkerSettings(0, 1, 1, savePath);

    EventLog log;
    DisplayState display;
    RecordingWindow window(log, display);
    int waits = 0;
    ReadRunState run;
    run.Start();
    // Stop after the first read attempt (or, should no card come, after a few polls).
    ReadCardThread({&SimulatedReader(), &display, &window, &run, [&](int ms) {
                        if (ms == 400 || ++waits == 5)
                            run.RequestStop();
                    }});

    EXPECT_EQ(Utf8FromGbk(display.m_szStatus), "读卡成功! 请放下一张卡...");
    EXPECT_EQ(Utf8FromGbk(display.m_record.name), "林小雨");
    EXPECT_STREQ(display.m_record.idNumber, "110101199203150026");
    const auto bitmap = ReadFileBytes(savePath + "image.bmp");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->substr(0, 2), "BM");
    EXPECT_EQ(GetPrivateProfileInt("Summary", "counter", 0, (savePath + "persons.txt").c_str()), 1u);
    EXPECT_TRUE(FileExists(savePath + "P110101199203150026_00001.bmp"));
}

} // namespace
