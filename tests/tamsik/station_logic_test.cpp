// The station's pure pieces: port lists, the baud-rate dialog's rules, window geometry,
// companion paths and the idle timer's tick.
#include "tamsik/baud_rates.h"
#include "tamsik/companion_launch.h"
#include "platform/gbk.h"
#include "tamsik/idle_tick.h"
#include "tamsik/port_list.h"
#include "tamsik/station_geometry.h"

#include <gtest/gtest.h>
#include <set>

// USB ports are configured as 1001 to 1016 and map to positions 0 to 15, so 1003 selects 1003 -
// 1001 = 2.
TEST(PortList, UsbSelectsTheConfiguredPortOrTheFirstOnlyWhenAsked)
{
    const PortList usb3 = UsbPortList(1003, false);
    ASSERT_EQ(usb3.entries.size(), 16);
    EXPECT_EQ(usb3.entries.front(), "USB1");
    EXPECT_EQ(usb3.entries.back(), "USB16");
    EXPECT_EQ(usb3.selected, 2);
    EXPECT_EQ(UsbPortList(1016, false).selected, 15);
    // 1000 and 1017 lie just outside the range. The second argument turns a missing match into the
    // first entry; without it the selection stays -1.
    EXPECT_EQ(UsbPortList(1000, true).selected, 0);
    EXPECT_EQ(UsbPortList(1000, false).selected, -1);
    EXPECT_EQ(UsbPortList(1017, false).selected, -1);
}

TEST(PortList, SerialListsOnlyPortsThatOpenSoPositionsAreNotNumbers)
{
    // The fake probe holds its own copy of the set, so it stays valid after the outer lambda
    // returns and the test needs no real ports.
    const auto present = [](std::set<int> ports) { return [ports](int n) { return ports.count(n) == 1; }; };
    const PortList list = SerialPortList(3, present({1, 3}));
    EXPECT_EQ(list.entries, QStringList({"COM1", "COM3"}));
    // COM3 is the second of two entries, so its position is 1; computing it as port number minus
    // one would give 2.
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(SerialPortList(2, present({1, 3})).selected, -1); // the configured port is absent
    EXPECT_TRUE(SerialPortList(1, present({})).entries.isEmpty());
}

TEST(PortList, SerialProbeRefusesAbsentPorts)
{
    EXPECT_FALSE(ProbeSerialPort(0));  // /dev/ttyS-1
    EXPECT_FALSE(ProbeSerialPort(99)); // /dev/ttyS98
}

TEST(PortList, EntryTextGivesThePortIndexOfItsType)
{
    EXPECT_EQ(PortIndexOfEntry("USB5", true), 5);
    EXPECT_EQ(PortIndexOfEntry("COM16", false), 16);
    // A prefix of the other type, an empty text and a number above 16 all give 0, which cannot be
    // mistaken for a port because numbering starts at 1.
    EXPECT_EQ(PortIndexOfEntry("COM5", true), 0);
    EXPECT_EQ(PortIndexOfEntry("", false), 0);
    EXPECT_EQ(PortIndexOfEntry("USB17", true), 0);
}

TEST(BaudRates, CurrentRateFieldTakesItsLeadingDigits)
{
    EXPECT_EQ(ParseCurrentRate(""), 0u);
    EXPECT_EQ(ParseCurrentRate("57600"), 57600u);
    // Parsing stops at the first character that is not a digit and keeps what came before it,
    // rather than rejecting the whole text.
    EXPECT_EQ(ParseCurrentRate("96x00"), 96u);
    EXPECT_EQ(ParseCurrentRate("12345678"), 1234567u); // at most seven characters
    EXPECT_TRUE(IsTableRate(9600));
    EXPECT_FALSE(IsTableRate(4800));
}

TEST(BaudRates, MessagesForReaderResults)
{
    EXPECT_EQ(GetBaudMessage(1), "端口打开失败");
    EXPECT_EQ(GetBaudMessage(5), "SAM_V串口不可用");
    EXPECT_TRUE(GetBaudMessage(3).isEmpty());
    // Getting and setting have separate result codes: a failed port open is 1 for the first and 7
    // for the second, so the two lookups are not interchangeable.
    EXPECT_EQ(SetBaudMessage(0x90), "设置串口波特率成功");
    EXPECT_EQ(SetBaudMessage(0x21), "请先获取当前波特率");
    EXPECT_EQ(SetBaudMessage(2), "超时");
    EXPECT_EQ(SetBaudMessage(7), "端口打开失败");
}

TEST(StationGeometry, ScreenWidthChoosesTheSizeMode)
{
    // The widths sit on both sides of each boundary: 640 is still small, 641 to 1023 medium, and
    // 1024 upwards large.
    const std::pair<int, QSize> cases[] = {
        {640, {456, 336}}, {641, {684, 504}}, {1023, {684, 504}}, {1024, {912, 672}}, {1920, {912, 672}},
    };
    for (const auto& [width, size] : cases)
        EXPECT_EQ(WindowSizeOfMode(SizeModeForScreenWidth(width)), size) << width;
}

TEST(StationGeometry, ToolbarKeepsItsPlaceFromTheBottomRight)
{
    // The toolbar stays 234 by 39 while its corner follows the window: left is width - 289 (456 -
    // 289 = 167) and top is height - 39 (336 - 39 = 297).
    EXPECT_EQ(ToolbarRect({456, 336}), QRect(167, 297, 234, 39));
    EXPECT_EQ(ToolbarRect({912, 672}), QRect(623, 633, 234, 39));
}

TEST(StationGeometry, WindowOutlineHasRoundedCorners)
{
    const QRegion outline = RoundedWindowRegion({456, 336});
    // Both points are one pixel in from opposite corners. The two mid-edge points below are just
    // as close to the border but inside, so only the corners are cut.
    EXPECT_FALSE(outline.contains(QPoint(1, 1)));
    EXPECT_FALSE(outline.contains(QPoint(454, 334)));
    EXPECT_TRUE(outline.contains(QPoint(228, 1)));
    EXPECT_TRUE(outline.contains(QPoint(1, 168)));
}

// The warning leaves the holder's name, nation and address in view: outside the station
// where the screen has room, else under the address rows of the face.
TEST(StationGeometry, WarningStandsClearOfTheHoldersDetails)
{
    const QSize box(300, 150);
    struct Case {
        QRect station, screen;
        QPoint at;
    };
    const Case cases[] = {
        {{455, 216, 456, 336}, {0, 0, 1366, 768}, {532, 552}},  // below
        {{455, 500, 456, 268}, {0, 0, 1366, 768}, {532, 350}},  // above
        {{0, 48, 912, 672}, {0, 0, 1366, 768}, {912, 308}},     // on the right
        {{454, 48, 912, 672}, {0, 0, 1366, 768}, {154, 308}},   // on the left
        {{56, 48, 912, 672}, {0, 0, 1024, 768}, {361, 467}},    // over the face, under the address
        {{0, 0, 640, 480}, {0, 0, 640, 480}, {169, 295}},       // a small screen
    };
    for (const Case& c : cases) {
        const QPoint at = WarningTopLeft(c.station, box, c.screen);
        EXPECT_EQ(at, c.at) << c.station.x() << "," << c.station.y();
        EXPECT_TRUE(c.screen.contains(QRect(at, box)));
        const QRect client = ClientRectOf(c.station.size()).translated(c.station.topLeft());
        const int r = client.height() / 24;
        const QRect details(client.left(), client.top() + 7 * r, client.width(), (19 * r) / 2 - r);
        EXPECT_FALSE(details.intersects(QRect(at, box)));
    }
}

TEST(CompanionLaunch, LooksInTheWorkingDirectoryThenBesideTheStation)
{
    EXPECT_EQ(CompanionCandidates("/srv/station", "/opt/suite/bin", "norlen"),
              (std::vector<std::string>{"/srv/station/norlen", "/opt/suite/bin/norlen"}));
    // When both folders are the same, the path is listed once, so it is not tried twice.
    EXPECT_EQ(CompanionCandidates("/opt/suite/bin", "/opt/suite/bin", "norlen"),
              (std::vector<std::string>{"/opt/suite/bin/norlen"}));
    // Working directory + "/blacklist" reaching 260 bytes starts nothing.
    const std::string longDir = "/" + std::string(258 - std::string("/blacklist").size(), 'd');
    // longDir has 249 characters, and "/blacklist" adds 10 to make 259, the longest accepted. One
    // more character empties the whole list, including the short "/bin" candidate.
    EXPECT_EQ(CompanionCandidates(longDir, "/bin", "blacklist").size(), 2u);
    EXPECT_TRUE(CompanionCandidates(longDir + "d", "/bin", "blacklist").empty());
}

namespace {

void ShowCard(DisplayState& display)
{
    // The display holds GBK bytes in fixed arrays, so the UTF-8 literals are converted first and
    // each copy is given the size of its target.
    CopyGbk(display.m_record.name, sizeof display.m_record.name, GbkFromUtf8("陈晓"));
    CopyGbk(display.m_szStatus, kStatusSize, GbkFromUtf8("读卡成功! 请放下一张卡..."));
}

} // namespace

TEST(IdleTick, ClearsTheCardAtTheTwentyFirstTickAndKeepsTheStatus)
{
    DisplayState display;
    ShowCard(display);
    // The idle count lives in the display, so the same object must go through every tick; a fresh
    // one would start again from zero.
    for (int tick = 1; tick <= 20; ++tick)
        EXPECT_FALSE(OnIdleTick(display, 0, 1).cleared) << tick;
    EXPECT_TRUE(OnIdleTick(display, 0, 1).cleared);
    EXPECT_EQ(display.m_record.name[0], '\0');
    EXPECT_EQ(std::string(display.m_szStatus), GbkFromUtf8("读卡成功! 请放下一张卡..."));
    EXPECT_EQ(display.m_nHideTicks, 0); // no ReservedTime: not counted
}

TEST(IdleTick, ClearOffKeepsTheCard)
{
    DisplayState display;
    ShowCard(display);
    // Thirty ticks go well past the twenty-first, where the card would be blanked if the last
    // argument were 1.
    for (int tick = 1; tick <= 30; ++tick)
        EXPECT_FALSE(OnIdleTick(display, 0, 0).cleared);
    EXPECT_NE(display.m_record.name[0], '\0');
}

TEST(IdleTick, MinimisesEveryReservedTimeTicks)
{
    DisplayState display;
    ShowCard(display);
    std::vector<int> minimisedAt;
    for (int tick = 1; tick <= 10; ++tick) {
        if (OnIdleTick(display, 5, 0).minimise)
            minimisedAt.push_back(tick);
    }
    // The count starts again after each minimise. Without that, every tick from the fifth on would
    // ask for one.
    EXPECT_EQ(minimisedAt, (std::vector<int>{5, 10}));
    EXPECT_FALSE(OnIdleTick(display, 0, 0).minimise);
    // A plain "count >= ReservedTime" test would already hold for -3 on the first tick, so
    // negative values have to be treated as off, like zero.
    EXPECT_FALSE(OnIdleTick(display, -3, 0).minimise);
}

// An open warning holds both the clear and the minimise; an open menu or dialog counts as
// use, so the idle time starts again; counting resumes once nothing is open.
TEST(IdleTick, AnOpenWarningKeepsTheCardAndAnOpenWindowCountsAsUse)
{
    DisplayState display;
    ShowCard(display);
    for (int tick = 1; tick <= 40; ++tick) {
        // Forty ticks exceed both limits, 5 for the minimise and 21 for the clear, so either would
        // show if the hold failed.
        const IdleTickResult result = OnIdleTick(display, 5, 1, IdleHold{true, true});
        EXPECT_FALSE(result.cleared || result.minimise) << tick;
    }
    EXPECT_NE(display.m_record.name[0], '\0');

    for (int tick = 1; tick <= 10; ++tick)
        EXPECT_FALSE(OnIdleTick(display, 5, 0, IdleHold{true, false}).minimise) << tick;
    std::vector<int> minimisedAt;
    for (int tick = 1; tick <= 5; ++tick) {
        if (OnIdleTick(display, 5, 0).minimise)
            minimisedAt.push_back(tick);
    }
    // Had the ten held ticks been counted, the minimise would come before the fifth free tick.
    EXPECT_EQ(minimisedAt, std::vector<int>{5});

    int clearedAt = 0;
    for (int tick = 1; tick <= 30 && clearedAt == 0; ++tick) {
        if (OnIdleTick(display, 0, 1).cleared)
            clearedAt = tick;
    }
    // The five free ticks above ran with the clear off and do not count either; otherwise the card
    // would go at tick 16.
    EXPECT_EQ(clearedAt, 21); // the held ticks did not count
}
