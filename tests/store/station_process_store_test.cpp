// The built station with a [Store] section, reading cards from the simulated reader: reads
// made while the server is stopped all arrive once it is back, and a station killed with
// SIGKILL while sending loses and doubles nothing after its restart.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "readersim/portrait.h"
#include "platform/profile.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int kCards = 50;

std::string CardName(int n) { return "p" + std::to_string(100 + n); }

class StationWithStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        {
            PgConnection admin(server.connection());
            ASSERT_TRUE(admin.connected() && UpgradeStoreSchema(admin).ok());
        }
        WriteStationSettings(dir.path().string(), "[Display]\nDialog=0\nSound=0\nClear=0\n[Save]\nAutoSave=1\n"
                                                  "MaxCount=100\n[Store]\nConnection=" +
                                                      server.connection() + "\nStation=Desk\n");
        CreateOneDirectory("reader-sim");
        CreateOneDirectory("reader-sim/cards");
        const QImage face = DrawPortrait(DemoDeck().front().portrait);
        for (int n = 1; n <= kCards; ++n)
            ASSERT_EQ(WriteCard(QString::fromStdString("reader-sim/cards/" + CardName(n)), NumberedPerson(n), face), "");
        LayCard("");
    }

    void TearDown() override
    {
        if (station.state() != QProcess::NotRunning) {
            station.kill();
            station.waitForFinished();
        }
    }

    void LayCard(const std::string& name)
    {
        WriteFileAtomic(dir.file("reader-sim/reader.ini"), "[Reader]\r\nCard=" + name + "\r\n");
    }

    void StartStation()
    {
        ASSERT_TRUE(StartStationProcess(station, dir.path().string()));
    }

    void KillStation()
    {
        ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
        station.waitForFinished();
    }

    int ArchiveCounter()
    {
        return int(GetPrivateProfileInt("Summary", "counter", 0, dir.file("bmp/persons.txt").c_str()));
    }

    // Lays the cards on one after another, each once the one before is archived.
    bool ReadCards(int first, int last)
    {
        for (int n = first; n <= last; ++n) {
            const int before = ArchiveCounter();
            LayCard(CardName(n));
            if (!WaitFor([&] { return ArchiveCounter() == before + 1; }, 10000))
                return false;
        }
        LayCard("");
        return true;
    }

    std::vector<std::string> ServerNumbers()
    {
        PgConnection viewer(server.connection());
        std::vector<std::string> numbers;
        const PgResult result = viewer.exec("SELECT id_number FROM vossa.vossa_reads ORDER BY id");
        for (int row = 0; row < result.rows(); ++row)
            numbers.push_back(result.text(row, 0));
        return numbers;
    }

    bool ServerHolds(int reads)
    {
        return WaitFor([&] { return ServerNumbers().size() >= size_t(reads); }, 30000) &&
               ServerNumbers().size() == size_t(reads);
    }

    static std::vector<std::string> Persons(int first, int last)
    {
        std::vector<std::string> numbers;
        for (int n = first; n <= last; ++n)
            numbers.push_back(PersonIdNumber(n));
        return numbers;
    }

    PgTestServer server;
    TempDir dir{true};
    QProcess station;
};

} // namespace

TEST_F(StationWithStore, ReadsMadeWhileTheServerIsStoppedAllArriveOnce)
{
    ASSERT_TRUE(server.stop());
    StartStation();
    ASSERT_TRUE(ReadCards(1, kCards));
    // The settings file holds the connection string: the station keeps it to its owner.
    struct stat settings {};
    ASSERT_EQ(stat(dir.file("Vossa.ini").c_str(), &settings), 0);
    EXPECT_EQ(settings.st_mode & 0777, 0600u);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(ServerHolds(kCards));
    EXPECT_EQ(ServerNumbers(), Persons(1, kCards));
}

TEST_F(StationWithStore, KilledWhileSendingLosesAndDoublesNothing)
{
    StartStation();
    ASSERT_TRUE(ReadCards(1, 8));
    KillStation();
    // And once more with reads waiting in the outbox for a server that is away.
    ASSERT_TRUE(server.stop());
    StartStation();
    ASSERT_TRUE(ReadCards(9, 12));
    KillStation();
    ASSERT_TRUE(server.start());
    StartStation();
    ASSERT_TRUE(ReadCards(13, 15));
    EXPECT_TRUE(ServerHolds(15));
    EXPECT_EQ(ServerNumbers(), Persons(1, 15));
}
