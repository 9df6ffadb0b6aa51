// The manager's blacklist on the files and on the server.
#include "manager_blacklist.h"

#include "files.h"
#include "gbk.h"
#include "id_check.h"
#include "pg_connection.h"
#include "profile.h"
#include "settings.h"
#include "store_access_log.h"
#include "store_desk.h"
#include "store_photo_file.h"
#include "store_query.h"
#include "store_settings.h"
#include "store_worker.h"
#include "systime.h"


namespace {

class FileBlacklist : public ManagerBlacklist {
public:
    void LoadEntries(std::function<void(const std::vector<std::string>&)> done) override
    {
        done(LoadBlacklistEntries());
    }
    void Add(const char* number, std::string_view reason, std::function<void(const BlacklistAddResult&)> done) override
    {
        done(AddBlacklistEntry(number, reason));
    }
    void Find(const char* number, std::function<void(std::optional<bool>)> done) override
    {
        done(FindBlacklistEntry(number));
    }
    void Delete(const char* number, std::function<void(bool)> done) override { done(DeleteBlacklistEntry(number)); }
    void LatestRead(const char* number, std::function<void(const ArchivedRead&)> done) override
    {
        done(FindArchivedRead(GetSavePath(), number));
    }
    std::string FailureText() const override { return GbkFromUtf8("文件操作失败"); }
};

// The local file's side of a change the manager made on the server: the entry with the
// server's value when it is missing here, or its removal.
bool ListLocally(const BlacklistLine& line)
{
    return FindBlacklistEntry(line.number.c_str()) ||
           WritePrivateProfileString("BlackList", line.number.c_str(), line.value.c_str(), BlacklistFilePath().c_str());
}

struct LatestStoreRead {
    std::optional<StoreReadRow> read;
    std::string photo;
};

class StoreBlacklist : public ManagerBlacklist {
public:
    StoreBlacklist(const StoreSettings& settings, std::optional<std::string> deskId)
        : m_worker(settings.connection,
                   PgSessionOptions{.applicationName = SessionName("blacklist", deskId.value_or(""), settings.station)}),
          m_deskId(std::move(deskId)),
          m_station(settings.station)
    {
    }

    void LoadEntries(std::function<void(const std::vector<std::string>&)> done) override
    {
        // The local file at once, as the station enforces it, and the server's list when
        // it answers; without the server the local file's stays.
        done(LoadBlacklistEntries());
        run<std::vector<BlacklistLine>>(
            [](PgConnection& connection) { return LoadServerBlacklist(connection); },
            [done = std::move(done)](const std::optional<std::vector<BlacklistLine>>& lines) {
                if (!lines)
                    return;
                std::vector<std::string> entries;
                for (const BlacklistLine& line : *lines)
                    entries.push_back(line.number + " " + line.value);
                done(entries);
            });
    }

    void Add(const char* number, std::string_view reason, std::function<void(const BlacklistAddResult&)> done) override
    {
        if (!number || !IsIdNumberLength(std::string_view(number).size()))
            return done({BlacklistAddStatus::NotANumber, std::string()});
        addLine({number, FormatBlacklistValue(GetLocalTime(), reason)}, std::move(done));
    }

    void Find(const char* number, std::function<void(std::optional<bool>)> done) override
    {
        run<bool>([number = std::string(number)](
                      PgConnection& connection) { return FindServerBlacklistEntry(connection, number); },
                  std::move(done));
    }

    void Delete(const char* number, std::function<void(bool)> done) override
    {
        run<bool>(
            [number = std::string(number), desk = m_deskId](PgConnection& connection) -> std::optional<bool> {
                return DeleteServerBlacklistEntry(connection, number, KnownDesk(connection, desk));
            },
            [number = std::string(number), done = std::move(done)](const std::optional<bool>& deleted) {
                // Gone from the server, by this delete or another just before it.
                if (deleted)
                    DeleteBlacklistEntry(number.c_str());
                done(deleted.has_value());
            });
    }

    void LatestRead(const char* number, std::function<void(const ArchivedRead&)> done) override
    {
        run<LatestStoreRead>(
            [number = std::string(number), station = m_station](
                PgConnection& connection) -> std::optional<LatestStoreRead> {
                // The lookup is in the server's access log before its read is shown.
                const auto rows = LoadLatestStoreRead(connection, number);
                if (!rows || !LogStoreAccess(connection, kAccessLookup, station, Utf8FromGbk(number),
                                             static_cast<long long>(rows->size())))
                    return std::nullopt;
                LatestStoreRead latest;
                if (rows->empty())
                    return latest;
                latest.read = rows->front();
                if (latest.read->hasPhoto) {
                    const std::optional<std::string> photo = LoadStoreReadPhoto(connection, latest.read->id);
                    if (!photo)
                        return std::nullopt;
                    latest.photo = *photo;
                }
                return latest;
            },
            [this, done = std::move(done)](const std::optional<LatestStoreRead>& latest) {
                ArchivedRead found;
                if (!latest)
                    found.status = ArchivedRead::Status::Unreachable;
                else if (latest->read) {
                    found.status = ArchivedRead::Status::Found;
                    found.record = latest->read->record;
                    if (!latest->photo.empty())
                        m_photoFile.Attach(latest->photo, found.record);
                }
                done(found);
            });
    }

    std::string FailureText() const override { return GbkFromUtf8(StoreFailureMessage(m_failure)); }

    bool HasHistory() const override { return true; }

    void History(const char* number,
                 std::function<void(const std::optional<std::vector<BlacklistEvent>>&)> done) override
    {
        run<std::vector<BlacklistEvent>>([number = std::string(number)](
                                             PgConnection& connection) { return LoadBlacklistHistory(connection, number); },
                                         std::move(done));
    }

    void Restore(const char* number, std::function<void(const BlacklistAddResult&)> done) override
    {
        // The reason of the number's last add, listed again as of now.
        const SystemTime now = GetLocalTime();
        run<std::optional<BlacklistLine>>(
            [number = std::string(number), now](PgConnection& connection) -> std::optional<std::optional<BlacklistLine>> {
                const auto events = LoadBlacklistHistory(connection, number);
                if (!events)
                    return std::nullopt;
                for (auto event = events->rbegin(); event != events->rend(); ++event) {
                    if (event->added)
                        return BlacklistLine{number, FormatBlacklistValue(now, BlacklistReasonOf(event->value))};
                }
                return std::optional<BlacklistLine>();
            },
            [this, number = std::string(number), done = std::move(done)](
                const std::optional<std::optional<BlacklistLine>>& line) mutable {
                if (!line)
                    return done({BlacklistAddStatus::WriteFailed, FailureText()});
                if (!*line)
                    return done({BlacklistAddStatus::NotANumber, std::string()});
                addLine(**line, std::move(done));
            });
    }

    bool Busy() const override { return m_pending > 0; }
    void Cancel() override { m_worker.cancel(); }

private:
    // The desk named in the history: this folder's, once the server knows it (a manager
    // in a folder whose station has never connected names none).
    static std::string KnownDesk(PgConnection& connection, const std::optional<std::string>& deskId)
    {
        if (!deskId)
            return std::string();
        const PgResult known = connection.exec("SELECT 1 FROM vossa_desks WHERE desk_id = $1", {PgParam::Text(*deskId)});
        return known.ok() && known.rows() == 1 ? *deskId : std::string();
    }

    void addLine(const BlacklistLine& line, std::function<void(const BlacklistAddResult&)> done)
    {
        run<ServerAddResult>(
            [line, desk = m_deskId](PgConnection& connection) -> std::optional<ServerAddResult> {
                const ServerAddResult added = AddServerBlacklistEntry(connection, line, KnownDesk(connection, desk));
                if (added == ServerAddResult::Failed)
                    return std::nullopt;
                return added;
            },
            [this, line, done = std::move(done)](const std::optional<ServerAddResult>& added) {
                if (!added)
                    return done({BlacklistAddStatus::WriteFailed, FailureText()});
                if (*added == ServerAddResult::AlreadyListed)
                    return done({BlacklistAddStatus::AlreadyListed, line.number + GbkFromUtf8("已经存在")});
                ListLocally(line);
                done({BlacklistAddStatus::Added, line.number + " " + line.value});
            });
    }

    // A job on the worker; done hears its value (nullopt on failure, m_failure saying
    // why), never after a cancel.
    template <class T>
    void run(std::function<std::optional<T>(PgConnection&)> job, std::function<void(const std::optional<T>&)> done)
    {
        if (m_pending++ == 0)
            TellBusy(true);
        m_worker.run<T>(std::move(job), [this, done = std::move(done)](StoreAnswer<T> answer) {
            if (--m_pending == 0)
                TellBusy(false);
            if (answer.cancelled)
                return;
            if (!answer.value)
                m_failure = answer.failure;
            done(answer.value);
        });
    }

    StoreWorker m_worker;
    const std::optional<std::string> m_deskId;
    const std::string m_station; // the desk's label, for the server's access log
    StoreFailure m_failure;
    int m_pending = 0;
    StorePhotoFile m_photoFile; // the latest read's photo, for the detail window
};

} // namespace

std::unique_ptr<ManagerBlacklist> ManagerBlacklist::Files() { return std::make_unique<FileBlacklist>(); }

std::unique_ptr<ManagerBlacklist> ManagerBlacklist::ForStationFolder()
{
    const StoreSettings store = LoadCompanionStoreSettings(SettingsPath(), kManagerConnectionKey);
    if (store.enabled())
        return std::make_unique<StoreBlacklist>(store, ExistingDeskIdentity(CurrentDirGbk()));
    return Files();
}
