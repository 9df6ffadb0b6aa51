// The built station archiving on the simulated reader, killed with SIGKILL at random
// points: at random times, and shortly after a read lands in the save folder (the
// window of the photo decode and the archive write). After each kill the files must be
// sound: the index parses, every slot holds a whole read with its photo, no temporary
// file outlives the completed write of its file, no photo is left that no slot names
// (beyond the slots the killed write was busy with), and what a restart with LoadLast=1
// shows ("basemsg.txt" with "image.bmp") is one read's text with that read's photo or
// with none. The next trial starts the station again on the same folder.
#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "readersim/bmp_file.h"
#include "platform/files.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "common/files/archive_slots.h"
#include "station_folder.h"
#include "platform/systime.h"
#include "temp_dir.h"
#include "readersim/wlt_codec.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxCount = 4;
constexpr int kTrials = 24;
constexpr int kDeckSize = 4;

struct Deck {
    std::vector<std::string> cards;          // card names on the simulated reader
    std::map<std::string, std::string> bitmap; // ID number -> the photo the decoder makes
};

// Stores the first cards of the demo deck and the bitmap each one's photo decodes to.
Deck PrepareDeck()
{
    CreateOneDirectory("reader-sim");
    CreateOneDirectory("reader-sim/cards");
    Deck deck;
    std::vector<DemoCard> cards = DemoDeck();
    cards.resize(kDeckSize);
    for (const DemoCard& card : cards) {
        const QString base = QStringLiteral("reader-sim/cards/") + QString::fromStdString(card.cardName);
        EXPECT_EQ(WriteCard(base, card.fields, DrawPortrait(card.portrait)), "");
        const auto text = ReadFileBytes("reader-sim/cards/" + card.cardName + ".msg").value_or("");
        const auto wlt = ReadFileBytes("reader-sim/cards/" + card.cardName + ".wlt").value_or("");
        const DecodedPhoto photo = DecodePhoto(reinterpret_cast<const uint8_t*>(wlt.data()), wlt.size());
        EXPECT_EQ(photo.status, PhotoStatus::Ok);
        deck.cards.push_back(card.cardName);
        deck.bitmap[IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(text.data()))] =
            BmpFromRgb(photo.rgb.data(), kPhotoWidth, kPhotoHeight);
    }
    return deck;
}

// Filler sections past the ring make the index big enough that its write takes a while.
void WriteFillerIndex()
{
    CreateOneDirectory("bmp");
    const std::string info = EncodeProfileStruct(std::string(kBaseMessageSize, '\0').data(), kBaseMessageSize);
    std::string index;
    for (int slot = 10001; slot <= 13000; ++slot)
        index += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + info + "\r\n";
    ASSERT_TRUE(WriteFileAtomic("bmp/persons.txt", index));
}

fs::file_time_type ModifiedAt(const fs::path& path)
{
    std::error_code ec;
    return fs::last_write_time(path, ec);
}

class StationKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteSettingsFile("[Display]\nDialog=0\nSound=0\nClear=0\nLoadLast=1\n[Save]\nAutoSave=1\nMaxCount=" +
                          std::to_string(kMaxCount) + "\n");
        m_deck = PrepareDeck();
        WriteFillerIndex();
    }

    void Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_station.setProcessEnvironment(environment);
        m_station.setWorkingDirectory(QString::fromStdString(m_dir.path().string()));
        m_station.start(SUITE_BIN_DIR "/tamsik", {});
        ASSERT_TRUE(m_station.waitForStarted());
    }

    void Kill()
    {
        ::kill(static_cast<pid_t>(m_station.processId()), SIGKILL);
        m_station.waitForFinished();
    }

    // Lays the next card of the deck on the reader (the station reads each laying-on once).
    void NextCard()
    {
        SetReaderIni("Card=" + m_deck.cards[m_nextCard++ % m_deck.cards.size()] + "\n");
    }

    // The inode of "basemsg.txt": each read replaces the file.
    ino_t LastReadInode() const
    {
        struct stat info {};
        return stat("bmp/basemsg.txt", &info) == 0 ? info.st_ino : 0;
    }

    // Keeps laying cards on until the deadline; with onRead, kills only once a read has
    // landed, after a further random delay.
    void RunAndKill(std::chrono::milliseconds runFor, bool onRead, std::chrono::milliseconds afterRead)
    {
        const ino_t before = LastReadInode();
        const auto start = std::chrono::steady_clock::now();
        auto lastCard = start;
        NextCard();
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (onRead && LastReadInode() != before) {
                std::this_thread::sleep_for(afterRead);
                break;
            }
            if (now - start >= runFor)
                break;
            if (now - lastCard >= std::chrono::milliseconds(350)) {
                NextCard();
                lastCard = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Kill();
    }

    // The photo name each slot's "Info" names, by slot; empty for a slot not yet written.
    std::map<int, std::string> CheckIndex()
    {
        EXPECT_TRUE(FileExists("bmp/persons.txt"));
        const ArchiveScan index = ArchiveScan::Load("bmp/persons.txt");
        const int counter = int(index.Counter());
        EXPECT_GE(counter, 0);
        EXPECT_LE(counter, kMaxCount);
        std::map<int, std::string> named;
        for (int slot = 1; slot <= kMaxCount; ++slot) {
            const std::string name = ArchiveSlotName(slot);
            uint8_t message[kBaseMessageSize];
            SystemTime stamp{};
            if (!index.ReadInfo(slot, message)) {
                EXPECT_GT(slot, counter) << "slot " << name << " written but unreadable";
                continue;
            }
            EXPECT_TRUE(index.ReadTimeStamp(slot, stamp)) << name;
            const std::string number = IdNumberFromBaseMessage(message);
            named[slot] = ArchivePhotoFileName(number, name);
            EXPECT_EQ(ReadFileBytes("bmp/" + named[slot]), m_deck.bitmap[number]) << "photo of slot " << name;
        }
        m_counter = counter;
        return named;
    }

    // Photos no slot names may stand only in the slots the killed write was busy with:
    // the slot it was writing and the slot written before.
    void CheckPhotos(const std::map<int, std::string>& named, bool killed)
    {
        const std::set<std::string> busy = {ArchiveSlotName(m_counter),
                                            ArchiveSlotName(NextArchiveSlot(m_counter, kMaxCount))};
        for (const auto& entry : fs::directory_iterator("bmp")) {
            const std::string file = entry.path().filename().string();
            if (!file.starts_with("P"))
                continue;
            const std::string slot = file.substr(file.rfind('_') + 1, 5);
            const bool isNamed = named.count(std::stoi(slot)) && named.at(std::stoi(slot)) == file;
            EXPECT_TRUE(isNamed || (killed && busy.count(slot))) << "orphan photo " << file;
        }
    }

    // A temporary file is never older than the last completed write of its file (the
    // index's for photo copies).
    void CheckTemporaries(bool killed)
    {
        for (const auto& entry : fs::directory_iterator("bmp")) {
            const std::string file = entry.path().filename().string();
            if (!file.starts_with("."))
                continue;
            EXPECT_TRUE(killed) << "temporary file " << file << " while no write is under way";
            std::string owner = "persons.txt";
            for (const char* lastRead : {"basemsg.txt", "image.wlt", "image.bmp", "persons.txt"})
                if (file == std::string(".") + lastRead + ".tmp")
                    owner = lastRead;
            if (fs::exists("bmp/" + owner)) {
                EXPECT_GE(ModifiedAt(entry.path()), ModifiedAt("bmp/" + owner)) << file << " outlived a write";
            }
        }
    }

    // What LoadLast shows: the text of "basemsg.txt" with "image.bmp", which must be
    // that read's photo or missing.
    void CheckLastRead()
    {
        const auto text = ReadFileBytes("bmp/basemsg.txt");
        const auto bitmap = ReadFileBytes("bmp/image.bmp");
        if (!text || !bitmap)
            return;
        const std::string number = IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(text->data()));
        EXPECT_EQ(*bitmap, m_deck.bitmap[number]) << "LoadLast would show another holder's photo with " << number;
    }

    void CheckAll(bool killed)
    {
        const auto named = CheckIndex();
        CheckPhotos(named, killed);
        CheckTemporaries(killed);
        CheckLastRead();
    }

    TempDir m_dir{true};
    Deck m_deck;
    QProcess m_station;
    size_t m_nextCard = 0;
    int m_counter = 0;
};

TEST_F(StationKillTest, FilesStaySoundWhereverTheStationIsKilled)
{
    std::mt19937 random(std::random_device{}());
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Start();
        const bool onRead = trial % 2 == 1;
        RunAndKill(std::chrono::milliseconds(onRead ? 3000 : 200 + random() % 2000), onRead,
                   std::chrono::milliseconds(random() % 60));
        CheckAll(true);
        if (HasFailure())
            return;
    }

    // A run that ends quietly: once its read is archived, nothing is left over at all.
    Start();
    const ino_t before = LastReadInode();
    NextCard();
    const int counterBefore = m_counter;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return LastReadInode() != before &&
                   int(GetPrivateProfileInt("Summary", "counter", 0, "bmp/persons.txt")) ==
                       NextArchiveSlot(counterBefore, kMaxCount);
        },
        8000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Kill();
    CheckAll(false);
}

} // namespace
