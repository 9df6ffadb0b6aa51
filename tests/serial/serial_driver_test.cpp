// The station's serial driver against the frame-level simulated reader on a
// pseudo-terminal: whole reads equal to the reader library's reads of the same cards,
// every status the reader can answer, the plug pulled and put back, noise, slow answers,
// silence, garbage, a wrong rate and a rate change, finding the reader ("auto"), and the
// added-address command.
#include "serial_sim_fixture.h"

#include "platform/files.h"
#include "platform/reader_status.h"
#include "platform/sdtapi.h"
#include "simulated_reader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

constexpr int kCom1 = 1;

struct CardRead {
    int result = 0;
    std::string text;
    std::string photo;
};

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Module number, find, select, read: the first result that is not a success, or the read.
CardRead ReadBySerial(SerialReader& reader)
{
    std::vector<uint8_t> bytes;
    if (const int result = reader.ModuleNumber(bytes); result != kSdtSuccess)
        return {result, {}, {}};
    if (const int result = reader.FindCard(bytes); result != kSdtCardPresent)
        return {result, {}, {}};
    if (const int result = reader.SelectCard(bytes); result != kSdtSuccess)
        return {result, {}, {}};
    CardData card;
    const int result = reader.ReadCard(card);
    return {result, Text(card.text), Text(card.photo)};
}

// The same read through the reader library the station loads by default.
CardRead ReadByLibrary()
{
    const ReaderInterface& library = SimulatedReader();
    library.OpenPort(kCom1);
    unsigned char samId[kSamIdSize] = {};
    unsigned char info[kCardInfoSize] = {};
    CardRead read;
    if (library.GetSAMID(kCom1, samId, 0) == kSdtSuccess && library.StartFindIDCard(kCom1, info, 0) == kSdtCardPresent &&
        library.SelectIDCard(kCom1, info, 0) == kSdtSuccess) {
        unsigned char text[kTextSize] = {};
        unsigned char photo[kPhotoSize] = {};
        unsigned int textLength = 0;
        unsigned int photoLength = 0;
        read.result = library.ReadBaseMsg(kCom1, text, &textLength, photo, &photoLength, 0);
        read.text.assign(reinterpret_cast<char*>(text), textLength);
        read.photo.assign(reinterpret_cast<char*>(photo), photoLength);
    }
    library.ClosePort(kCom1);
    return read;
}

// The bitmap the photo decoder makes of a photo.
std::string DecodedBitmap(const std::string& photo, const std::string& name)
{
    EXPECT_TRUE(WriteFileAtomic(name + ".wlt", photo));
    EXPECT_EQ(SimulatedReader().DecodePhoto((name + ".wlt").c_str(), kInterfaceSerial), 1);
    return ReadFileBytes(name + ".bmp").value_or("");
}

using SerialDriverTest = SerialSimTest;

TEST_F(SerialDriverTest, EachCardKindReadsAsTheReaderLibraryReadsIt)
{
    // The demo deck's resident card, foreigner's cards of 2017 and 2023, residence permit.
    const std::vector<std::pair<std::string, int>> cards = {
        {"01-chen-xiao", 0}, {"11-fairweather", 10}, {"12-chan-kalok", 11}, {"13-novak", 12}};
    for (const auto& [name, index] : cards)
        sim.AddCard(name, index);
    Ini("Card=\r\n");
    StartSimulator();
    SerialReader reader(Options());
    for (const auto& [name, index] : cards) {
        SCOPED_TRACE(name);
        Ini("Card=" + name + "\r\n");
        const CardRead library = ReadByLibrary();
        const CardRead serial = ReadBySerial(reader);
        ASSERT_EQ(library.result, kSdtSuccess);
        ASSERT_EQ(serial.result, kSdtSuccess);
        EXPECT_EQ(serial.text, library.text);
        EXPECT_EQ(serial.text, sim.CardFile(name, "msg"));
        // The line carries the photo padded with zero bytes to its full 1024.
        ASSERT_EQ(serial.photo.size(), size_t{kPhotoSize});
        EXPECT_EQ(serial.photo.substr(0, library.photo.size()), library.photo);
        EXPECT_EQ(serial.photo.find_first_not_of('\0', library.photo.size()), std::string::npos);
        EXPECT_EQ(DecodedBitmap(serial.photo, "serial"), DecodedBitmap(library.photo, "library"));
        EXPECT_EQ(reader.StateText(), "");
        // Read once each time it is laid on.
        std::vector<uint8_t> info;
        EXPECT_EQ(reader.FindCard(info), 0x80);
    }
    std::vector<uint8_t> number;
    ASSERT_EQ(reader.ModuleNumber(number), kSdtSuccess);
    EXPECT_EQ(number, std::vector<uint8_t>(std::begin(kSimulatedSamId), std::end(kSimulatedSamId)));
}

TEST_F(SerialDriverTest, EveryStatusTheReaderAnswersIsNamed)
{
    sim.AddCard("a", 0);
    Ini("Card=a\r\n");
    StartSimulator();
    SerialReader reader(Options());
    for (const ReaderStatus status : KnownReaderStatuses()) {
        const int code = static_cast<int>(status);
        if (code == kSdtSuccess || code == kSdtCardPresent)
            continue;
        SCOPED_TRACE(code);
        char line[64];
        std::snprintf(line, sizeof line, "Card=a\r\nReadResult=0x%02X\r\n", code);
        Ini(line);
        EXPECT_EQ(ReadBySerial(reader).result, code);
        EXPECT_EQ(reader.State(), SerialState::ReaderStatus);
        EXPECT_EQ(reader.StateText(), "读卡器：" + ReaderStatusText(uint8_t(code)));
    }
    // The module's own failures come through the number it is asked for each poll.
    Ini("SamResult=0x60\r\n");
    std::vector<uint8_t> number;
    EXPECT_EQ(reader.ModuleNumber(number), 0x60);
    EXPECT_EQ(reader.StateText(), "读卡器：模块自检失败");
    // No card found, or none selected, is a reader's ordinary answer, not a failure.
    Ini("Card=a\r\nFindResult=0x80\r\n");
    EXPECT_EQ(ReadBySerial(reader).result, 0x80);
    EXPECT_EQ(reader.StateText(), "");
    Ini("Card=a\r\nSelectResult=0x81\r\n");
    EXPECT_EQ(ReadBySerial(reader).result, 0x81);
    EXPECT_EQ(reader.StateText(), "");
    Ini("Card=a\r\n");
    EXPECT_EQ(ReadBySerial(reader).result, kSdtSuccess);
}

TEST_F(SerialDriverTest, PlugPulledDuringAReadAndPutBack)
{
    sim.AddCard("a", 0);
    sim.AddCard("b", 1);
    Ini("Card=a\r\nUnplug=read\r\n");
    StartSimulator();
    SerialReader reader(Options());
    EXPECT_EQ(ReadBySerial(reader).result, kLineUnplugged);
    EXPECT_EQ(reader.State(), SerialState::Unplugged);
    EXPECT_EQ(reader.StateText(), "读卡器已断开（reader-sim/tty）");
    // Still out: the device is gone, and the reader that was on it is named unplugged.
    std::vector<uint8_t> number;
    EXPECT_EQ(reader.ModuleNumber(number), kLineUnplugged);
    EXPECT_EQ(reader.StateText(), "读卡器已断开（reader-sim/tty）");

    Ini("Card=b\r\n");
    ASSERT_TRUE(WaitFor([] { return std::filesystem::is_symlink(kDefaultSimLink); }));
    const CardRead read = ReadBySerial(reader);
    EXPECT_EQ(read.result, kSdtSuccess);
    EXPECT_EQ(read.text, sim.CardFile("b", "msg"));
    EXPECT_EQ(reader.StateText(), "");

    // Pulled between two calls, with the line open.
    Ini("Card=b\r\nAttached=0\r\n");
    EXPECT_EQ(reader.ModuleNumber(number), kLineUnplugged);
    EXPECT_EQ(reader.StateText(), "读卡器已断开（reader-sim/tty）");
}

TEST_F(SerialDriverTest, NoiseBetweenFramesAndSlowAnswersStillRead)
{
    sim.AddCard("a", 0);
    sim.AddCard("b", 1);
    Ini("Card=a\r\nNoise=40\r\n");
    StartSimulator();
    SerialReader reader(Options());
    CardRead read = ReadBySerial(reader);
    EXPECT_EQ(read.result, kSdtSuccess);
    EXPECT_EQ(read.text, sim.CardFile("a", "msg"));

    Ini("Card=b\r\nAnswerDelay=150\r\n");
    const auto start = std::chrono::steady_clock::now();
    read = ReadBySerial(reader);
    EXPECT_EQ(read.result, kSdtSuccess);
    EXPECT_EQ(read.text, sim.CardFile("b", "msg"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4 * 150));
}

TEST_F(SerialDriverTest, SilenceGarbageAndTooSlowAnswersAreNamed)
{
    Ini("Answer=silent\r\n");
    StartSimulator();
    SerialReader reader(Options());
    std::vector<uint8_t> number;
    EXPECT_EQ(reader.ModuleNumber(number), kLineNoAnswer);
    EXPECT_EQ(reader.StateText(), "读卡器无应答（reader-sim/tty）");
    Ini("Answer=garbage\r\n");
    EXPECT_EQ(reader.ModuleNumber(number), kLineGarbage);
    EXPECT_EQ(reader.StateText(), "读卡器应答有误（reader-sim/tty）");
    Ini("AnswerDelay=500\r\n"); // beyond the driver's 300 ms
    EXPECT_EQ(reader.ModuleNumber(number), kLineNoAnswer);
    EXPECT_EQ(reader.State(), SerialState::NoAnswer);
    Ini("");
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the late answers are over
    EXPECT_EQ(reader.ModuleNumber(number), kSdtSuccess);
    EXPECT_EQ(reader.StateText(), "");
}

TEST_F(SerialDriverTest, WrongRateIsNamedAndTheRateCanBeChanged)
{
    sim.AddCard("a", 0);
    Ini("Baud=9600\r\n");
    StartSimulator();
    SerialReader reader(Options());
    std::vector<uint8_t> number;
    EXPECT_EQ(reader.ModuleNumber(number), kLineWrongRate);
    EXPECT_EQ(reader.StateText(), "读卡器速率 9600，设置 115200");
    reader.Close(); // as the worker is stopped while a dialog sets the rate

    SerialReader dialog(Options());
    unsigned rate = 0;
    ASSERT_EQ(dialog.CurrentRate(rate), kSdtSuccess);
    EXPECT_EQ(rate, 9600u);
    EXPECT_EQ(dialog.SetRate(115200, 57600), kSdtBaudMismatch); // not the reader's present rate
    EXPECT_EQ(dialog.SetRate(9600, 57600), kSdtSuccess);
    EXPECT_NE(ReadFileBytes("reader-sim/reader.ini").value_or("").find("Baud=57600"), std::string::npos);
    ASSERT_EQ(dialog.CurrentRate(rate), kSdtSuccess);
    EXPECT_EQ(rate, 57600u);
    dialog.Close();

    // A driver set to the reader's new rate reads; the one at 115200 still names the rate.
    SerialReaderOptions at57600 = Options();
    at57600.baud = 57600;
    SerialReader following(at57600);
    Ini("Baud=57600\r\nCard=a\r\n");
    EXPECT_EQ(ReadBySerial(following).result, kSdtSuccess);
    following.Close();
    EXPECT_EQ(reader.ModuleNumber(number), kLineWrongRate);
    EXPECT_EQ(reader.StateText(), "读卡器速率 57600，设置 115200");

    reader.Close();
    Ini("Attached=0\r\n");
    EXPECT_EQ(dialog.SetRate(57600, 115200), kSdtBaudOpenFailed);
    EXPECT_EQ(dialog.CurrentRate(rate), kSdtBaudOpenFailed);
}

TEST_F(SerialDriverTest, AutoKeepsTheFirstDeviceWhoseReaderAnswers)
{
    Ini("");
    StartSimulator();
    // A terminal nobody answers on, a file that is no terminal, then the reader.
    const int silent = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(grantpt(silent), 0);
    ASSERT_EQ(unlockpt(silent), 0);
    const std::filesystem::path dir = sim.dir().path();
    std::filesystem::create_symlink(ptsname(silent), dir / "ttyFAKE1");
    std::ofstream(dir / "ttyFAKE2") << "no terminal";
    std::filesystem::create_symlink(std::filesystem::read_symlink(kDefaultSimLink), dir / "ttyFAKE10");

    SerialReaderOptions options = Options();
    options.device = kAutoDevice;
    options.autoPatterns = {(dir / "ttyNONE*").string(), (dir / "ttyFAKE*").string()};
    SerialReader reader(options);
    std::vector<uint8_t> number;
    EXPECT_EQ(reader.ModuleNumber(number), kSdtSuccess);
    EXPECT_EQ(reader.DevicePath(), (dir / "ttyFAKE10").string());

    // Nothing answers: none found, at the rate it looked with.
    options.autoPatterns = {(dir / "ttyFAKE1").string()};
    SerialReader none(options);
    EXPECT_EQ(none.ModuleNumber(number), kLineOpenFailed);
    EXPECT_EQ(none.StateText(), "未找到读卡器（速率 115200）");
    close(silent);
}

TEST_F(SerialDriverTest, DevicesThatCannotBeUsedAreNamed)
{
    Ini("");
    StartSimulator();
    SerialReaderOptions options = Options();
    options.device = sim.dir().file("ttyMISSING");
    std::vector<uint8_t> number;
    EXPECT_EQ(SerialReader(options).ModuleNumber(number), kLineOpenFailed);
    SerialReader missing(options);
    missing.Open();
    EXPECT_EQ(missing.StateText(), "找不到串口 " + options.device);

    // Another program holds the reader's line.
    const int holder = open(kDefaultSimLink, O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    SerialReader busy(Options());
    EXPECT_EQ(busy.Open(), kLineOpenFailed);
    EXPECT_EQ(busy.StateText(), "串口 reader-sim/tty 正被其他程序使用");
    close(holder);
    EXPECT_EQ(busy.ModuleNumber(number), kSdtSuccess);

    options.device = sim.dir().file("reader-sim/reader.ini");
    SerialReader notSerial(options);
    EXPECT_EQ(notSerial.Open(), kLineOpenFailed);
    EXPECT_EQ(notSerial.StateText(), options.device + " 不是串口设备");
}

TEST_F(SerialDriverTest, LatestAddressOfTheCardRead)
{
    sim.AddCard("a", 0);
    sim.AddCard("b", 1);
    const std::string address = "\x91\x4E\x77\x6D"; // two characters, UCS-2 as the card holds them
    ASSERT_TRUE(WriteFileAtomic((sim.CardsDir() / "a.add").string(), address));
    Ini("Card=a\r\n");
    StartSimulator();
    SerialReader reader(Options());
    const auto latestAddress = [&reader] { return reader.Exchange(kReadLatestAddress, {}, 256); };
    EXPECT_EQ(latestAddress().result, 0x41); // before the card is selected
    ASSERT_EQ(ReadBySerial(reader).result, kSdtSuccess);
    const Exchanged added = latestAddress();
    EXPECT_EQ(added.result, kSdtSuccess);
    EXPECT_EQ(Text(added.reply.data), address);

    Ini("Card=b\r\n");
    ASSERT_EQ(ReadBySerial(reader).result, kSdtSuccess);
    EXPECT_EQ(latestAddress().result, 0x91);
    EXPECT_EQ(reader.StateText(), "读卡器：无此项内容");
    Ini("Card=b\r\nAddressResult=0x24\r\n");
    EXPECT_EQ(latestAddress().result, 0x24);
}

TEST_F(SerialDriverTest, SimulatorAnswersFramesItCannotTake)
{
    Ini("");
    StartSimulator();
    SerialReader reader(Options());
    const uint8_t extra[] = {0x01};
    EXPECT_EQ(reader.Exchange(kFindCard, extra, 0).result, 0x11);         // data where none belongs
    EXPECT_EQ(reader.Exchange({0x20, 0x07}, {}, 0).result, 0x21);         // no such command
    EXPECT_EQ(reader.Exchange({kSetRateCmd, 0x05}, {}, 0).result, 0x21);  // no such rate
    EXPECT_EQ(reader.Exchange(kResetModule, {}, 0).result, kSdtSuccess);
    EXPECT_EQ(reader.Exchange(kModuleStatus, {}, 0).result, kSdtSuccess);
    reader.Close();

    // A frame whose checksum fails is answered with the checksum error.
    SerialLine line;
    ASSERT_EQ(line.Open(kDefaultSimLink, kDefaultLineRate), LineError::None);
    std::vector<uint8_t> frame = BuildCommandFrame(kModuleStatus);
    frame.back() ^= 0xFF;
    const auto deadline = LineClock::now() + std::chrono::seconds(2);
    ASSERT_EQ(line.Write(frame, deadline), LineError::None);
    std::vector<uint8_t> received;
    FrameScan scan;
    while ((scan = ScanFrame(received)).kind == FrameScanKind::Waiting)
        ASSERT_EQ(line.Read(received, deadline), LineError::None);
    ASSERT_EQ(scan.kind, FrameScanKind::Frame);
    EXPECT_EQ(ParseReply(scan.payload)->sw3, 0x10);
}

} // namespace
