// The hits' files: a header line, then each part as "key=" and its bytes in hex.
#include "store/desk/hit_outbox.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/private_file.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

namespace {

constexpr std::string_view kMagic = "VOSSA-HIT 1\r\n";
constexpr const char* kSuffix = ".hit";
constexpr size_t kNumberDigits = 12;

// The parts of a hit in the order the file holds them.
constexpr const char* kKeys[] = {"stamp", "message", "entry", "photo"};

template <class Hit>
auto PartsOf(Hit& hit)
{
    return std::array{&hit.stamp, &hit.baseMessage, &hit.entryValue, &hit.photo};
}

// The number of a file "<12 digits>.hit", or 0; refused files count too when asked.
long long NumberOf(const std::string& name, bool withRefused)
{
    std::string_view rest(name);
    if (withRefused && rest.ends_with(".refused"))
        rest.remove_suffix(std::string_view(".refused").size());
    if (rest.size() != kNumberDigits + std::string_view(kSuffix).size() || !rest.ends_with(kSuffix) ||
        !std::all_of(rest.begin(), rest.begin() + kNumberDigits, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoll(std::string(rest.substr(0, kNumberDigits)));
}

// A hit's contents; nullopt when its file cannot be read or made out.
std::optional<BlacklistHit> LoadHitFile(const std::string& path)
{
    const std::optional<std::string> bytes = ReadFileBytes(path);
    return bytes ? DecodeHitFile(*bytes) : std::nullopt;
}

} // namespace

std::string HitOutboxFolder(const std::string& stationDir) { return stationDir + "/store_hits/"; }

std::string EncodeHitFile(const BlacklistHit& hit)
{
    std::string bytes(kMagic);
    const auto parts = PartsOf(hit);
    for (size_t i = 0; i < parts.size(); ++i)
        bytes += std::string(kKeys[i]) + "=" +
                 QByteArray(parts[i]->data(), static_cast<qsizetype>(parts[i]->size())).toHex().toStdString() + "\r\n";
    return bytes;
}

std::optional<BlacklistHit> DecodeHitFile(std::string_view bytes)
{
    if (!bytes.starts_with(kMagic))
        return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    BlacklistHit hit;
    const auto parts = PartsOf(hit);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string key = std::string(kKeys[i]) + "=";
        const size_t end = bytes.find("\r\n");
        if (!bytes.starts_with(key) || end == std::string_view::npos)
            return std::nullopt;
        const QByteArray hex(bytes.data() + key.size(), static_cast<qsizetype>(end - key.size()));
        *parts[i] = QByteArray::fromHex(hex).toStdString();
        bytes.remove_prefix(end + 2);
    }
    if (!bytes.empty() || hit.stamp.size() != 16)
        return std::nullopt;
    return hit;
}

HitOutbox::HitOutbox(std::string stationDir) : m_stationDir(std::move(stationDir))
{
    for (const std::string& name : FileNamesIn(HitOutboxFolder(m_stationDir))) {
        if (const long long number = NumberOf(name, false))
            m_waiting.push_back(number);
        m_next = std::max(m_next, NumberOf(name, true) + 1);
    }
    std::sort(m_waiting.begin(), m_waiting.end());
}

std::string HitOutbox::PathOf(long long number) const
{
    char name[32];
    std::snprintf(name, sizeof name, "%012lld%s", number, kSuffix);
    return HitOutboxFolder(m_stationDir) + name;
}

long long HitOutbox::Add(const BlacklistHit& hit)
{
    const std::string bytes = EncodeHitFile(hit);
    std::lock_guard lock(m_mutex);
    const long long number = m_next;
    if (!MakePrivateFolder(HitOutboxFolder(m_stationDir)) || !WritePrivateFile(PathOf(number), bytes))
        return 0;
    ++m_next;
    m_waiting.push_back(number);
    return number;
}

std::vector<long long> HitOutbox::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

bool HitOutbox::AnyWaiting() const
{
    std::lock_guard lock(m_mutex);
    return !m_waiting.empty();
}

std::optional<BlacklistHit> HitOutbox::Load(long long number) const { return LoadHitFile(PathOf(number)); }

void HitOutbox::Sent(long long number)
{
    DeleteFileIfPresent(PathOf(number));
    std::lock_guard lock(m_mutex);
    std::erase(m_waiting, number);
}

void HitOutbox::Refused(long long number)
{
    std::error_code error;
    std::filesystem::rename(PathFromGbk(PathOf(number)), PathFromGbk(PathOf(number) + ".refused"), error);
    std::lock_guard lock(m_mutex);
    std::erase(m_waiting, number);
}

std::optional<int> HitOutbox::Drop(const std::function<bool(const BlacklistHit&)>& unwanted)
{
    // The files are read without the lock, so that the read worker's Add never waits on
    // them; a hit added meanwhile is not among those looked at.
    const auto picked = [&](const std::string& path) {
        const std::optional<BlacklistHit> hit = LoadHitFile(path);
        return hit && unwanted(*hit);
    };
    int dropped = 0;
    for (const long long number : Waiting()) {
        if (!picked(PathOf(number)))
            continue;
        if (!DeleteFileIfPresent(PathOf(number)))
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        std::erase(m_waiting, number);
        ++dropped;
    }
    // The refused hits wait for no one, so they are not kept in a list: the folder says
    // (listed whole first, as removing changes it).
    for (const std::string& name : FileNamesIn(HitOutboxFolder(m_stationDir))) {
        const std::string path = HitOutboxFolder(m_stationDir) + name;
        const bool refused = NumberOf(name, true) != 0 && NumberOf(name, false) == 0;
        if (!refused || !picked(path))
            continue;
        if (!DeleteFileIfPresent(path))
            return std::nullopt;
        ++dropped;
    }
    return dropped;
}
