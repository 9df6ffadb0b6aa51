// Not a test: prints the figures of a desk's sending to the store beside their goals and
// floors, on a PostgreSQL server of its own.
//  1. A full ring of reads with photos (our generated portraits, coded and decoded as the
//     reader's photos are, stored as the archive holds them) joins a store: the whole ring
//     is captured into the outbox, then sent; beside it, a binary COPY of the same rows
//     into the same (emptied) table. The station's store thread does the same two steps
//     in turns, so their sum is what a joining desk takes.
//  2. Many desks (each a store thread of its own, as in the station), each archiving and
//     sending one read every 3 seconds: the server's CPU over the window (utime + stime of
//     all its processes from /proc), in cores.
//  3. The built station (tamsik, offscreen, the simulated reader with no card) on the
//     ring's folder, idle: its CPU without a store and with one, from /proc/<pid>/stat.
//
//   bench_store_send [ring-slots] [desks] [desk-seconds] [idle-seconds]
//   defaults:         100000       50      60             30
// (0 desks or 0 idle seconds leaves that part out).
#include "bench_store_support.h"
#include "pg_test_server.h"

#include "common/files/archive.h"
#include "store/desk/archive_capture.h"
#include "common/files/archive_scan.h"
#include "store/data/archived_slot.h"
#include "readersim/bmp_file.h"
#include "readersim/card_fields.h"
#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "common/record/identity_record.h"
#include "store/pg/pg_connection.h"
#include "readersim/portrait.h"
#include "platform/profile.h"
#include "store/desk/read_outbox.h"
#include "store/desk/read_sender.h"
#include "common/record/settings.h"
#include "store/desk/station_store.h"
#include "store/data/store_desk.h"
#include "store/data/store_reads.h"
#include "store/schema/store_schema.h"
#include "common/files/archive_slots.h"
#include "settings_archive.h"
#include "temp_dir.h"
#include "readersim/wlt_codec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTimeZone>

#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- The reads ---------------------------------------------------------------------

// A full ring of `ringSlots` reads, one every 6 seconds up to now, counter on the last slot,
// written straight as the archive's files (the photos without a flush each: this is
// setting up, not measured).
void FillRing(const std::string& save, int ringSlots, const std::vector<std::string>& photos)
{
    const QDateTime now = QDateTime::currentDateTime();
    std::string index = "[Summary]\r\ncounter=" + ArchiveSlotName(ringSlots) + "\r\n";
    for (int slot = 1; slot <= ringSlots; ++slot) {
        const std::string message = MessageOf(slot);
        const QDateTime at = now.addSecs(-6LL * (ringSlots - slot));
        const SystemTime time{static_cast<uint16_t>(at.date().year()), static_cast<uint16_t>(at.date().month()),
                              static_cast<uint16_t>(at.date().dayOfWeek() % 7), static_cast<uint16_t>(at.date().day()),
                              static_cast<uint16_t>(at.time().hour()), static_cast<uint16_t>(at.time().minute()),
                              static_cast<uint16_t>(at.time().second()), static_cast<uint16_t>(slot % 1000)};
        index += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + EncodeProfileStruct(message.data(), kBaseMessageSize) +
                 "\r\nTimeStamp=" + EncodeProfileStruct(&time, sizeof time) + "\r\n";
        const std::string number = IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(message.data()));
        std::ofstream(ArchivePhotoPath(save, number, ArchiveSlotName(slot)), std::ios::binary) << PhotoOf(photos, slot);
    }
    WriteFileAtomic(save + "persons.txt", index);
}

// --- The floor: a binary COPY ------------------------------------------------------

void PutInt16(std::string& bytes, uint16_t value)
{
    bytes.push_back(static_cast<char>(value >> 8));
    bytes.push_back(static_cast<char>(value & 0xFF));
}

void PutInt32(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutField(std::string& bytes, std::string_view value)
{
    PutInt32(bytes, static_cast<uint32_t>(value.size()));
    bytes += value;
}

void PutNull(std::string& bytes) { PutInt32(bytes, 0xFFFFFFFF); }

// A timestamp in the server's binary form: microseconds since 2000-01-01.
void PutTimestamp(std::string& bytes, const QDateTime& at)
{
    constexpr long long kEpoch2000Ms = 946684800000LL;
    const long long micros = (at.toMSecsSinceEpoch() - kEpoch2000Ms) * 1000;
    PutInt32(bytes, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((static_cast<unsigned long long>(micros) >> shift) & 0xFF));
}

// The row the desk's insert makes of a read, in COPY's binary form.
void PutRow(std::string& bytes, const StoreDesk& desk, const StoredRead& read)
{
    SystemTime time;
    std::memcpy(&time, read.stamp.data(), sizeof time);
    IdentityRecord record{};
    DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
    const QDate date(time.wYear, time.wMonth, time.wDay);
    const QTime clock(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    PutInt16(bytes, 14);
    PutField(bytes, desk.id);
    PutField(bytes, desk.label);
    PutField(bytes, read.stamp);
    PutTimestamp(bytes, QDateTime(date, clock, QTimeZone::utc()));
    PutField(bytes, read.baseMessage);
    if (read.photo.empty())
        PutNull(bytes);
    else
        PutField(bytes, read.photo);
    PutField(bytes, Utf8FromGbk(record.name));
    PutField(bytes, Utf8FromGbk(record.sex));
    PutField(bytes, Utf8FromGbk(record.idNumber));
    PutField(bytes, Utf8FromGbk(read.latestAddress));
    PutTimestamp(bytes, QDateTime(date, clock));
    PutField(bytes, CardKindText(record.cardKind));
    PutField(bytes, EnglishNameKey(record.englishName));
    PutField(bytes, Utf8FromGbk(record.nationality));
}

// Copies every read of the archive into the reads table with one binary COPY; the time it
// took, or a negative number when it failed. The rows are made from the archive a chunk at
// a time; only handing them over and the server's answer count.
double CopyFloor(const std::string& connection, const StoreDesk& desk, const std::string& save, double& sessionCpu)
{
    PGconn* conn = PQconnectdb(connection.c_str());
    const auto session = static_cast<pid_t>(PQbackendPID(conn));
    const double sessionStart = RunSeconds(session);
    Clock::duration spent{};
    const auto timed = [&](auto&& step) {
        const auto start = Clock::now();
        const bool ok = step();
        spent += Clock::now() - start;
        return ok;
    };
    bool ok = timed([&] {
        PGresult* began = PQexec(conn, "COPY vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, photo, name,"
                                       " sex, id_number, latest_address, read_at_utc, card_kind, english_name,"
                                       " nationality) FROM STDIN (FORMAT binary)");
        const bool copying = PQresultStatus(began) == PGRES_COPY_IN;
        PQclear(began);
        return copying;
    });
    std::string bytes("PGCOPY\n\377\r\n\0", 11);
    PutInt32(bytes, 0);
    PutInt32(bytes, 0);
    const auto put = [&] { return PQputCopyData(conn, bytes.data(), static_cast<int>(bytes.size())) == 1; };
    const ArchiveScan archive = ArchiveScan::Load((save + "persons.txt").c_str());
    for (const int slot : archive.Slots()) {
        if (const std::optional<StoredRead> read = ReadArchivedSlot(archive, save, slot))
            PutRow(bytes, desk, *read);
        if (bytes.size() >= ReadBatch::kMaxBytes) {
            ok = ok && timed(put);
            bytes.clear();
        }
    }
    PutInt16(bytes, 0xFFFF);
    ok = ok && timed([&] {
        if (!put() || PQputCopyEnd(conn, nullptr) != 1)
            return false;
        PGresult* ended = PQgetResult(conn);
        const bool done = PQresultStatus(ended) == PGRES_COMMAND_OK;
        PQclear(ended);
        return done;
    });
    if (!ok)
        std::fprintf(stderr, "COPY failed: %s\n", PQerrorMessage(conn));
    sessionCpu = RunSeconds(session) - sessionStart;
    PQfinish(conn);
    return ok ? Seconds(spent) : -1;
}

// --- The parts ---------------------------------------------------------------------

bool Check(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "bench_store_send: %s\n", what);
    return ok;
}

bool RingJoins(const PgTestServer& server, PgConnection& admin, const std::string& station, int ringSlots,
               const std::vector<std::string>& photos)
{
    const std::string save = station + "/bmp/";
    CreateOneDirectory(station);
    CreateOneDirectory(save);
    std::printf("a ring of %d reads with photos joins the store:\n", ringSlots);
    std::fflush(stdout);
    FillRing(save, ringSlots, photos);

    const StoreDesk desk{LoadDeskIdentity(station).value_or(""), "Bench"};
    PgConnection sender(server.connection(), {.applicationName = "bench_store_send", .statementTimeoutMs = 10000});
    StoreFailure failure;
    if (!Check(sender.connected() && GreetStore(sender, desk, 0, failure), "the desk cannot greet the store"))
        return false;
    const auto session = static_cast<pid_t>(sender.exec("SELECT pg_backend_pid()").integer(0, 0));

    const pid_t postmaster = Postmaster(admin);
    auto start = Clock::now();
    double ownStart = OwnCpuSeconds();
    ReadOutbox outbox(station);
    ArchiveCapture capture(outbox);
    capture.Follow(save, ringSlots);
    while (capture.Busy()) {
        if (!Check(capture.Step(), "the outbox could not be written"))
            return false;
    }
    const double captured = Seconds(Clock::now() - start);
    const double captureCpu = OwnCpuSeconds() - ownStart;
    const size_t files = outbox.Waiting().size();
    const int waiting = outbox.WaitingReads();
    long long bytes = 0;
    for (const ReadOutbox::File& file : outbox.Waiting())
        bytes += file.bytes;

    start = Clock::now();
    ownStart = OwnCpuSeconds();
    double serverStart = ServerCpuSeconds(postmaster);
    const double sessionStart = RunSeconds(session);
    while (!outbox.Waiting().empty()) {
        const SendOutcome sent = SendOutbox(sender, desk, outbox, Clock::now() + std::chrono::seconds(1));
        if (!Check(!sent.unreachable, sent.failure.reason.c_str()))
            return false;
    }
    const double sentIn = Seconds(Clock::now() - start);
    const double sendCpu = OwnCpuSeconds() - ownStart;
    const double sendServerCpu = ServerCpuSeconds(postmaster) - serverStart;
    const double sendSessionCpu = RunSeconds(session) - sessionStart;
    const long long held = admin.exec("SELECT count(*) FROM vossa.vossa_reads").integer(0, 0);
    if (!Check(held == ringSlots, "the server does not hold every read"))
        return false;

    if (!Check(admin.exec("TRUNCATE vossa.vossa_reads").ok(), "cannot empty the reads"))
        return false;
    serverStart = ServerCpuSeconds(postmaster);
    double copySessionCpu = 0;
    const double copied = CopyFloor(server.connection(), desk, save, copySessionCpu);
    const double copyServerCpu = ServerCpuSeconds(postmaster) - serverStart;
    if (!Check(copied > 0 && admin.exec("SELECT count(*) FROM vossa.vossa_reads").integer(0, 0) == ringSlots, "the COPY failed"))
        return false;

    std::printf("  outbox                       %d reads in %zu files, %.2f GB\n", waiting, files,
                static_cast<double>(bytes) / 1e9);
    std::printf("                                   wall    reads/s   CPU here   server: all   session\n");
    std::printf("  capture into the outbox      %7.1f s  %7.0f  %8.1f s\n", captured, ringSlots / captured, captureCpu);
    std::printf("  send to the server           %7.1f s  %7.0f  %8.1f s  %10.1f s %8.1f s\n", sentIn,
                ringSlots / sentIn, sendCpu, sendServerCpu, sendSessionCpu);
    std::printf("  binary COPY, the same rows   %7.1f s  %7.0f             %10.1f s %8.1f s  (floor)\n", copied,
                ringSlots / copied, copyServerCpu, copySessionCpu);
    std::printf("  capture and send             %7.1f s                                         goal <= 180 s\n",
                captured + sentIn);
    std::printf("  sending against the COPY     %7.2f x wall, %.2f x the server's CPU, %.2f x its session's\n",
                sentIn / copied, sendServerCpu / copyServerCpu, sendSessionCpu / copySessionCpu);
    std::fflush(stdout);
    return true;
}

bool DesksSend(const PgTestServer& server, PgConnection& admin, const std::string& root, int desks, int seconds,
               const std::vector<std::string>& photos)
{
    constexpr int kRing = 1000;
    constexpr auto kEvery = std::chrono::seconds(3);
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<StationStore>> stores;
    for (int k = 0; k < desks; ++k) {
        folders.push_back(root + "/desk-" + std::to_string(k));
        CreateOneDirectory(folders.back());
        CreateOneDirectory(folders.back() + "/bmp");
        stores.push_back(std::make_unique<StationStore>(StoreSettings{server.connection(), "Desk " + std::to_string(k)},
                                                        folders.back(), folders.back() + "/bmp/", kRing));
    }
    const auto joined = [&] {
        for (const auto& store : stores)
            if (store->Status().link != StationStoreStatus::Link::Connected)
                return false;
        return true;
    };
    for (const auto until = Clock::now() + std::chrono::seconds(60); !joined() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!Check(joined(), "not every desk could join"))
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const long long before = admin.exec("SELECT count(*) FROM vossa.vossa_reads").integer(0, 0);
    const pid_t postmaster = Postmaster(admin);
    const double cpuStart = ServerCpuSeconds(postmaster);
    const auto start = Clock::now();
    const int rounds = std::max(1, seconds / 3);
    SetMaxCount(kRing);
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < desks; ++k) {
            std::this_thread::sleep_until(start + round * kEvery + k * kEvery / desks);
            const int n = 1 + round * desks + k;
            SetSavePath((folders[k] + "/bmp").c_str());
            WriteFileAtomic(std::string(GetSavePath()) + "basemsg.txt", MessageOf(n));
            WriteFileAtomic(std::string(GetSavePath()) + "image.bmp", PhotoOf(photos, n));
            ArchiveAddition archived;
            if (ArchiveLastRead(SettingsArchive(), &archived).archived)
                stores[k]->NoteArchived(archived);
        }
    }
    std::this_thread::sleep_until(start + rounds * kEvery);
    const double window = Seconds(Clock::now() - start);
    const double cores = (ServerCpuSeconds(postmaster) - cpuStart) / window;
    const long long expected = before + static_cast<long long>(rounds) * desks;
    for (const auto until = Clock::now() + std::chrono::seconds(30);
         admin.exec("SELECT count(*) FROM vossa.vossa_reads").integer(0, 0) < expected && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long arrived = admin.exec("SELECT count(*) FROM vossa.vossa_reads").integer(0, 0) - before;
    std::printf("%d desks, one read every 3 s each, %.0f s: %lld of %lld reads arrived\n", desks, window, arrived,
                expected - before);
    std::printf("  server CPU                   %7.3f cores             goal < 0.5 cores\n", cores);
    std::fflush(stdout);
    return Check(arrived == expected - before, "not every read arrived");
}

// The station's run time in seconds over the window after a warm-up, all of it and its
// store thread's; negative when it could not be run.
struct StationRun {
    double all = -1;
    double store = 0;
};

StationRun StationIdleRun(const std::string& station, int warmUpSeconds, int seconds)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(station));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(SUITE_BIN_DIR "/tamsik", {});
    if (!process.waitForStarted())
        return {};
    const auto pid = static_cast<pid_t>(process.processId());
    std::this_thread::sleep_for(std::chrono::seconds(warmUpSeconds));
    const StationRun before{RunSeconds(pid), RunSeconds(pid, "store")};
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const StationRun after{RunSeconds(pid), RunSeconds(pid, "store")};
    process.kill();
    process.waitForFinished();
    return before.all > 0 ? StationRun{after.all - before.all, after.store - before.store} : StationRun{};
}

// Runs without and with a store in turns, three times each, so that both meet the same
// state of a shared machine.
bool StationIdles(const PgTestServer& server, const std::string& station, int ringSlots, int seconds)
{
    // The simulated reader, attached, with no card on it.
    CreateOneDirectory(station + "/reader-sim");
    CreateOneDirectory(station + "/reader-sim/cards");
    WriteFileAtomic(station + "/reader-sim/reader.ini", "[Reader]\r\nCard=\r\n");
    const std::string settings =
        "[Display]\r\nDialog=0\r\nSound=0\r\nClear=0\r\n[Save]\r\nAutoSave=1\r\nMaxCount=" + std::to_string(ringSlots) + "\r\n";
    const std::string withStore = settings + "[Store]\r\nConnection=" + server.connection() + "\r\nStation=Bench\r\n";
    // At its start the store's thread walks the archive and asks the server for its gap.
    constexpr int kWarmUpSeconds = 15;
    constexpr int kTurns = 3;
    StationRun without{0, 0};
    StationRun with{0, 0};
    for (int turn = 0; turn < kTurns; ++turn) {
        for (StationRun* total : {&without, &with}) {
            WriteFileAtomic(station + "/Vossa.ini", total == &with ? withStore : settings);
            const StationRun run = StationIdleRun(station, kWarmUpSeconds, seconds);
            if (!Check(run.all > 0, "the station could not be run"))
                return false;
            total->all += run.all;
            total->store += run.store;
        }
    }
    const double window = static_cast<double>(kTurns) * seconds;
    std::printf("the station idle on %d slots (tamsik, simulated reader, no card), %d x %d s after %d s each:\n",
                ringSlots, kTurns, seconds, kWarmUpSeconds);
    std::printf("  without a store              %7.4f %% of a core\n", 100 * without.all / window);
    std::printf("  with a store                 %7.4f %% of a core  %.2f x  goal <= 1.2 x\n", 100 * with.all / window,
                with.all / without.all);
    std::printf("    of which its store thread  %7.4f %% of a core\n", 100 * with.store / window);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int ringSlots = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int desks = argc > 2 ? std::atoi(argv[2]) : 50;
    const int deskSeconds = argc > 3 ? std::atoi(argv[3]) : 60;
    const int idleSeconds = argc > 4 ? std::atoi(argv[4]) : 30;
    if (ringSlots < 1 || desks < 0 || deskSeconds < 3 || idleSeconds < 0) {
        std::fprintf(stderr, "usage: bench_store_send [ring-slots] [desks] [desk-seconds] [idle-seconds]\n");
        return 2;
    }
    // The machine may be shared: its load says how far the wall times can be trusted.
    std::printf("load average at the start: %s", ReadFileBytes("/proc/loadavg").value_or("?\n").c_str());
    PgTestServer server;
    if (!Check(server.error().empty(), server.error().c_str()))
        return 1;
    PgConnection admin(server.connection());
    if (!Check(admin.connected() && UpgradeStoreSchema(admin).ok(), "no store schema"))
        return 1;
    TempDir root(true);
    LoadSettings();
    const std::vector<std::string> photos = ArchivePhotos();
    const std::string station = root.file("station");
    const bool ok = RingJoins(server, admin, station, ringSlots, photos) &&
                    (desks == 0 || DesksSend(server, admin, root.path().string(), desks, deskSeconds, photos)) &&
                    (idleSeconds == 0 || StationIdles(server, station, ringSlots, idleSeconds));
    std::printf("load average at the end: %s", ReadFileBytes("/proc/loadavg").value_or("?\n").c_str());
    return ok ? 0 : 1;
}
