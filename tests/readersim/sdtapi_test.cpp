// The simulated reader through its C interface, as the read worker and the baud-rate
// dialog call it.
#include "sim_folder.h"

#include "readersim/deck_clock.h"
#include "platform/sdtapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Both constants are the lowest number of their range: the tests below expect 0 and 1000 to be
// refused, and 17 and 1017 past the upper ends.
constexpr int kCom1 = 1;
constexpr int kUsb1 = 1001;

struct ReadResult {
    int code;
    std::string text;
    std::string photo;
};

class ReaderTest : public ::testing::Test {
protected:
    // The calls take a port number and no handle, so an open port outlives the fixture. One left
    // open would upset a later test in the same process that expects an unopened port not to
    // answer.
    void TearDown() override
    {
        SDT_ClosePort(kCom1);
        SDT_ClosePort(kUsb1);
    }

    // One poll as the worker makes it: open, security module, find; the find's result.
    int Poll(int port = kCom1)
    {
        // The result is dropped here; a port that did not open shows as a failure of the security
        // module call below.
        SDT_OpenPort(port);
        unsigned char samId[kSamIdSize] = {};
        const int sam = SDT_GetSAMID(port, samId, 0);
        // Poll's result therefore comes from one of two calls, and the find is not reached unless
        // the security module answered with success.
        if (sam != kSdtSuccess)
            return sam;
        unsigned char info[kCardInfoSize] = {};
        return SDT_StartFindIDCard(port, info, 0);
    }

    ReadResult Read(int port = kCom1)
    {
        unsigned char text[kTextSize] = {};
        unsigned char photo[kPhotoSize] = {};
        // Starting from 99 shows whether a failed read resets the lengths: left alone they would
        // give strings of 99 zero bytes, not the empty ones InjectedResultsAnswerTheirCall
        // expects.
        unsigned int textLen = 99;
        unsigned int photoLen = 99;
        const int code = SDT_ReadBaseMsg(port, text, &textLen, photo, &photoLen, 0);
        return {code, std::string(reinterpret_cast<char*>(text), textLen),
                std::string(reinterpret_cast<char*>(photo), photoLen)};
    }

    int Select(int port = kCom1)
    {
        unsigned char info[kCardInfoSize] = {};
        return SDT_SelectIDCard(port, info, 0);
    }

    SimFolder sim;
};

TEST_F(ReaderTest, MissingFolderIsAttachedReaderWithoutCard)
{
    // Nothing has been written through sim yet, so the reader-sim folder does not exist at this
    // point.
    EXPECT_EQ(SDT_OpenPort(kCom1), kSdtSuccess);
    unsigned char samId[kSamIdSize] = {};
    EXPECT_EQ(SDT_GetSAMID(kCom1, samId, 0), kSdtSuccess);
    unsigned char info[kCardInfoSize] = {};
    EXPECT_NE(SDT_StartFindIDCard(kCom1, info, 0), kSdtCardPresent);
    EXPECT_NE(Select(), kSdtSuccess);
    EXPECT_NE(Read().code, kSdtSuccess);
}

TEST_F(ReaderTest, DetachedReaderFailsBelowTenUntilPluggedIn)
{
    sim.WriteIni("Attached=0\r\n");
    for (int port : {kCom1, kUsb1}) {
        EXPECT_NE(SDT_OpenPort(port), kSdtSuccess);
        unsigned char samId[kSamIdSize] = {};
        EXPECT_LT(SDT_GetSAMID(port, samId, 0), 10);
    }
    // The new text must take effect on the next call, with no restart of the simulated reader.
    // Poll opens the USB port, which is why the security module call after it succeeds.
    sim.WriteIni("Attached=1\r\n");
    EXPECT_NE(Poll(kUsb1), kSdtCardPresent);
    unsigned char samId[kSamIdSize] = {};
    EXPECT_EQ(SDT_GetSAMID(kUsb1, samId, 0), kSdtSuccess);
}

TEST_F(ReaderTest, PortsOutsideTheRangesAndUnopenedPortsDoNotAnswer)
{
    for (int port : {0, 17, 1000, 1017, -1})
        EXPECT_NE(SDT_OpenPort(port), kSdtSuccess) << port;
    unsigned char samId[kSamIdSize] = {};
    EXPECT_LT(SDT_GetSAMID(kCom1, samId, 0), 10);
    EXPECT_EQ(SDT_GetSAMID(kCom1, samId, 1), kSdtSuccess); // the call opens the port itself
    // Opening and closing explicitly puts the port in a known state, whatever the self-opening
    // call above left behind.
    SDT_OpenPort(kCom1);
    SDT_ClosePort(kCom1);
    EXPECT_LT(SDT_GetSAMID(kCom1, samId, 0), 10);
}

TEST_F(ReaderTest, CardLaidOnIsReadOnceAndFoundAgainAfterTakenOff)
{
    sim.AddCard("01-chen", 0);
    sim.WriteIni("Card=01-chen\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    ASSERT_EQ(Select(), kSdtSuccess);
    const ReadResult read = Read();
    ASSERT_EQ(read.code, kSdtSuccess);
    EXPECT_EQ(read.text, sim.CardFile("01-chen", "msg"));
    EXPECT_EQ(read.photo, sim.CardFile("01-chen", "wlt"));
    EXPECT_EQ(read.text.size(), size_t(kTextSize));

    // Still lying there after its read: a reader does not find it again.
    SDT_ClosePort(kCom1);
    // Poll opens the port again, so this also checks that closing and reopening does not make the
    // reader forget that the card was read.
    EXPECT_NE(Poll(), kSdtCardPresent);

    sim.WriteIni("Card=\r\n");
    // The reader is polled while empty before the same card returns; a card lifted and put back
    // between two polls is not covered here.
    EXPECT_NE(Poll(), kSdtCardPresent);
    sim.WriteIni("Card=01-chen\r\n");
    EXPECT_EQ(Poll(), kSdtCardPresent);
}

TEST_F(ReaderTest, CardTakenOffBetweenFindAndRead)
{
    sim.AddCard("01-chen", 0);
    sim.WriteIni("Card=01-chen\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    ASSERT_EQ(Select(), kSdtSuccess);
    sim.WriteIni("Card=\r\n");
    EXPECT_NE(Poll(), kSdtCardPresent);
    EXPECT_NE(Select(), kSdtSuccess);
    // The card had been selected before it was taken off, so a selection must not let a read
    // through once the card is gone.
    EXPECT_NE(Read().code, kSdtSuccess);
}

TEST_F(ReaderTest, ReadNeedsSelect)
{
    sim.AddCard("01-chen", 0);
    sim.WriteIni("Card=01-chen\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    // The refused read must not use the card up: the select that follows works without another
    // poll.
    EXPECT_NE(Read().code, kSdtSuccess);
    EXPECT_EQ(Select(), kSdtSuccess);
    EXPECT_EQ(Read().code, kSdtSuccess);
}

TEST_F(ReaderTest, CardNamesThatAreNotStoredCardsLayNothingOn)
{
    sim.AddCard("01-chen", 0);
    // This makes "../outside" lead to a real file next to the cards folder, so the name has to be
    // refused for its path and not because nothing is there.
    std::filesystem::copy_file(sim.CardsDir() / "01-chen.msg", sim.dir().path() / "reader-sim" / "outside.msg");
    for (const char* name : {"02-missing", "../outside", "..", "cards/01-chen"}) {
        sim.WriteIni(std::string("Card=") + name + "\r\n");
        EXPECT_NE(Poll(), kSdtCardPresent) << name;
    }
}

TEST_F(ReaderTest, InjectedResultsAnswerTheirCall)
{
    sim.AddCard("01-chen", 0);
    sim.WriteIni("Card=01-chen\r\nSamResult=0x02\r\n");
    EXPECT_EQ(Poll(), 0x02);
    // WriteIni replaces the whole file, so a result injected earlier does not linger into the next
    // step.
    sim.WriteIni("Card=01-chen\r\nSamResult=0x91\r\n");
    EXPECT_EQ(Poll(), 0x91); // 10 or more: the reader answers, but not with success
    sim.WriteIni("Card=01-chen\r\nFindResult=0x80\r\n");
    EXPECT_EQ(Poll(), 0x80);

    sim.WriteIni("Card=01-chen\r\nSelectResult=0x81\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    EXPECT_EQ(Select(), 0x81);

    // Written in decimal where the others are hexadecimal; both notations have to be understood.
    sim.WriteIni("Card=01-chen\r\nReadResult=65\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    ASSERT_EQ(Select(), kSdtSuccess);
    const ReadResult failed = Read();
    EXPECT_EQ(failed.code, 65);
    EXPECT_TRUE(failed.text.empty());
    EXPECT_TRUE(failed.photo.empty());

    // A failed read leaves the card waiting to be read.
    sim.WriteIni("Card=01-chen\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    ASSERT_EQ(Select(), kSdtSuccess);
    EXPECT_EQ(Read().code, kSdtSuccess);
}

TEST_F(ReaderTest, CycleLaysTheDeckOnInNameOrderOverridingCard)
{
    // Added in reverse, so that finding 01-chen first shows the order of names and not of
    // creation. Card= names the other card to show that Cycle wins.
    sim.AddCard("02-lin", 1);
    sim.AddCard("01-chen", 0);
    sim.WriteIni("Card=02-lin\r\nCycle=1000\r\n");
    ASSERT_EQ(Poll(), kSdtCardPresent);
    ASSERT_EQ(Select(), kSdtSuccess);
    EXPECT_EQ(Read().text, sim.CardFile("01-chen", "msg"));
}

TEST(DeckClock, PositionAlternatesCardsAndPauses)
{
    struct Case {
        int64_t ms;
        int cycle;
        int deck;
        int card;
        int64_t layOn;
    };
    // With a cycle of 2, a card lies for 2000 ms and a pause of 2000 ms follows. At 12000 ms three
    // such pairs have passed, so layOn is 3 and the card is 3 % 3 = 0. layOn keeps counting where
    // the card number wraps, so even a deck of one card gets a new number each time. A zero cycle,
    // an empty deck or a negative time gives no card.
    const Case cases[] = {
        {0, 2, 3, 0, 0},      {1999, 2, 3, 0, 0},   {2000, 2, 3, -1, -1}, {3999, 2, 3, -1, -1},
        {4000, 2, 3, 1, 1},   {8000, 2, 3, 2, 2},   {12000, 2, 3, 0, 3},  {12000, 2, 1, 0, 3},
        {5000, 0, 3, -1, -1}, {5000, 2, 0, -1, -1}, {-1, 2, 3, -1, -1},
    };
    for (const Case& c : cases) {
        const DeckPosition p = DeckPositionAt(c.ms, c.cycle, c.deck);
        EXPECT_EQ(p.card, c.card) << c.ms << " " << c.cycle << " " << c.deck;
        if (c.card >= 0) {
            EXPECT_EQ(p.layOn, c.layOn) << c.ms;
        }
    }
}

class BaudTest : public ReaderTest {
protected:
    unsigned int GetBaud(int expectCode = kSdtSuccess)
    {
        // Starting from 0 keeps a call that writes nothing from looking like a real rate. No port
        // is opened first in these tests.
        unsigned int baud = 0;
        EXPECT_EQ(SDT_GetCOMBaud(kCom1, &baud), expectCode);
        return baud;
    }
};

TEST_F(BaudTest, SetNeedsTheCurrentRateAndIsKept)
{
    EXPECT_EQ(GetBaud(), 115200u);
    EXPECT_EQ(SDT_SetCOMBaud(kCom1, 0, 57600), kSdtBaudMismatch);
    EXPECT_EQ(SDT_SetCOMBaud(kCom1, 115200, 57600), kSdtSuccess);
    EXPECT_EQ(GetBaud(), 57600u);
    // This test wrote no reader.ini, so the file found here comes from the successful set.
    std::ifstream ini(sim.dir().path() / "reader-sim" / "reader.ini");
    const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Baud=57600"), std::string::npos);
    EXPECT_EQ(SDT_SetCOMBaud(kCom1, 115200, 9600), kSdtBaudMismatch);
}

TEST_F(BaudTest, RateOutsideTheTableIsReportedAndRefused)
{
    sim.WriteIni("Baud=4800\r\n");
    EXPECT_EQ(GetBaud(), 4800u);
    EXPECT_NE(SDT_SetCOMBaud(kCom1, 4800, 12345), kSdtSuccess);
    // Naming 4800 as the current rate succeeds, which shows that the refused change above left it
    // in place.
    EXPECT_EQ(SDT_SetCOMBaud(kCom1, 4800, 19200), kSdtSuccess);
    EXPECT_EQ(GetBaud(), 19200u);
}

TEST_F(BaudTest, FailuresOfPortAndReader)
{
    unsigned int baud = 0;
    EXPECT_EQ(SDT_GetCOMBaud(0, &baud), kSdtBaudOpenFailed);
    // The USB port is refused although the reader is attached: the baud rate belongs to COM ports.
    EXPECT_EQ(SDT_GetCOMBaud(kUsb1, &baud), kSdtBaudOpenFailed);
    const int badPort = SDT_SetCOMBaud(17, 115200, 57600);
    EXPECT_NE(badPort, kSdtSuccess);
    EXPECT_NE(badPort, kSdtBaudMismatch);
    EXPECT_NE(badPort, kSdtBaudTimeout);
    sim.WriteIni("Attached=0\r\n");
    // With the reader detached, asking and setting report different codes, so a caller cannot test
    // for one code in both.
    EXPECT_EQ(SDT_GetCOMBaud(kCom1, &baud), kSdtBaudLinkUnusable);
    EXPECT_EQ(SDT_SetCOMBaud(kCom1, 115200, 57600), kSdtBaudTimeout);
}

} // namespace
