// The built station started in a station folder with Dialog=0 and auto-save on: it goes
// straight to reading and archives the card lying on the simulated reader.
#include "station_folder.h"
#include "temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(StationProcess, ArchivesTheCardOnTheReaderWithItsPhoto)
{
    TempDir dir(true);
    WriteSettingsFile("[Display]\nDialog=0\nSound=0\n[Save]\nAutoSave=1\n");
    PrepareReader(std::string("Card=") + kDemoCard + "\n");

    QProcess station;
    ASSERT_TRUE(StartStationProcess(station, dir.path().string()));

    const std::string photo = dir.dir() + "bmp/P" + kDemoIdNumber + "_00001.bmp";
    const bool archived = WaitUntil([&] { return FileExists(dir.dir() + "bmp/persons.txt") && FileExists(photo); }, 8000);
    station.kill();
    station.waitForFinished();
    EXPECT_TRUE(archived);
}
