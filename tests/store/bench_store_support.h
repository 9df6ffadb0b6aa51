// What the store's benchmarks share: generated people with photos as the station archives
// them, and the CPU of processes from /proc (the server's, this process's). Benchmarks
// print figures; they are not tests.
#pragma once

#include "readersim/bmp_file.h"
#include "readersim/card_fields.h"
#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "readersim/portrait.h"
#include "readersim/wlt_codec.h"
#include "store/pg/pg_connection.h"

#include <QDate>

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// --- The reads ---------------------------------------------------------------------

// The n-th fictional person, with an ID number of their own for every n below 36.5 million.
inline CardFields Person(int n)
{
    const QDate birth = QDate(1950, 1, 1).addDays(n / 1000);
    char first17[24];
    std::snprintf(first17, sizeof first17, "910102%s%03d", birth.toString("yyyyMMdd").toLatin1().constData(), n % 1000);
    CardFields fields;
    fields.name = "测试" + std::to_string(n);
    fields.sex = n % 2 == 1 ? "1" : "2";
    fields.nation = "01";
    fields.birth = birth.toString("yyyyMMdd").toStdString();
    fields.address = "云溪省青禾市白鹭区柳荫路" + std::to_string(n % 1000) + "号";
    fields.idNumber = std::string(first17) + IdCheckCharacter(first17);
    fields.issuer = "青禾市公安局";
    fields.validFrom = "20150601";
    fields.validTo = "20350601";
    return fields;
}

inline std::string MessageOf(int n)
{
    const BuiltMessage message = BuildBaseMessage(Person(n));
    return std::string(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
}

// The demo deck's portraits as the station archives photos: coded for the card, decoded
// by the reader's decoder, written as a 24-bit BMP.
inline std::vector<std::string> ArchivePhotos()
{
    std::vector<std::string> photos;
    for (const DemoCard& card : DemoDeck()) {
        const std::vector<uint8_t> rgb = PhotoRgbFromImage(DrawPortrait(card.portrait));
        const std::vector<uint8_t> coded = EncodePhoto(rgb.data());
        const DecodedPhoto decoded = DecodePhoto(coded.data(), coded.size());
        photos.push_back(BmpFromRgb(decoded.rgb.data(), kPhotoWidth, kPhotoHeight));
    }
    return photos;
}

// Read n's photo: one of the portraits with n written into its first pixels, so each read
// has a photo of its own.
inline std::string PhotoOf(const std::vector<std::string>& photos, int n)
{
    std::string photo = photos[static_cast<size_t>(n) % photos.size()];
    const std::string mark = std::to_string(n);
    photo.replace(54, mark.size(), mark);
    return photo;
}

// --- CPU from /proc ----------------------------------------------------------------

// utime, stime, cutime and cstime of a process, in seconds.
struct ProcessCpu {
    double own = 0;      // utime + stime
    double children = 0; // cutime + cstime: its children that have ended
    pid_t parent = 0;
};

inline std::optional<ProcessCpu> CpuOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field)
        values.push_back(field);
    // After the name: state (3rd field of the line), ppid (4th), ..., utime (14th) to cstime (17th).
    if (values.size() < 15)
        return std::nullopt;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return ProcessCpu{(std::stod(values[11]) + std::stod(values[12])) / tick,
                      (std::stod(values[13]) + std::stod(values[14])) / tick, static_cast<pid_t>(std::stol(values[1]))};
}

// The postmaster's children still running (the backends, the checkpointer and the rest).
inline std::vector<pid_t> ServerChildren(pid_t postmaster)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        const std::optional<ProcessCpu> cpu = CpuOf(pid);
        if (cpu && cpu->parent == postmaster)
            children.push_back(pid);
    }
    return children;
}

// The server's CPU so far: the postmaster's own, its ended children's, and that of its
// children still running.
inline double ServerCpuSeconds(pid_t postmaster)
{
    const std::optional<ProcessCpu> main = CpuOf(postmaster);
    double total = main ? main->own + main->children : 0;
    for (const pid_t child : ServerChildren(postmaster)) {
        if (const std::optional<ProcessCpu> cpu = CpuOf(child))
            total += cpu->own;
    }
    return total;
}

// The time a process's threads have run so far, in seconds, to the nanosecond (the
// scheduler's own count; utime and stime advance in ticks of 10 ms, too coarse for an
// idle program): all of them, or those of one name.
inline double RunSeconds(pid_t pid, const std::string& thread = "")
{
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        if ((thread.empty() || name == thread) && schedstat >> ns)
            total += ns / 1e9;
    }
    return total;
}

// This process's CPU so far, in seconds.
inline double OwnCpuSeconds()
{
    const std::optional<ProcessCpu> cpu = CpuOf(getpid());
    return cpu ? cpu->own : 0;
}

// The postmaster: the parent of the connection's own server process.
inline pid_t Postmaster(PgConnection& connection)
{
    const PgResult backend = connection.exec("SELECT pg_backend_pid()");
    const std::optional<ProcessCpu> cpu =
        backend.ok() ? CpuOf(static_cast<pid_t>(backend.integer(0, 0))) : std::nullopt;
    return cpu ? cpu->parent : 0;
}
