// The manager's blacklist on the files and on the server.
#include "blacklist/manager_blacklist.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "common/files/id_check.h"
#include "store/pg/pg_connection.h"
#include "platform/profile.h"
#include "common/record/settings.h"
#include "store/query/store_photo_file.h"
#include "store/query/store_query.h"
#include "store/pg/store_settings.h"
#include "store/query/store_worker.h"
#include "platform/systime.h"

#include <filesystem>

namespace {

// Each method calls done before it returns, so the base class's idle Busy and empty Cancel suit it
// unchanged.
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
    // An entry already in the file keeps its own value and date; the write happens only when the
    // number is missing.
    return FindBlacklistEntry(line.number.c_str()) ||
           WritePrivateProfileString("BlackList", line.number.c_str(), line.value.c_str(), BlacklistFilePath().c_str());
}

class StoreBlacklist : public ManagerBlacklist {
public:
    explicit StoreBlacklist(const StoreSettings& settings)
        : m_worker(settings.connection, PgSessionOptions{.applicationName = "blacklist: " + settings.station}),
          m_settings(settings),
          m_station(settings.station)
    {
    }

    void LoadEntries(std::function<void(const std::vector<std::string>&)> done) override
    {
        // The local file at once, as the station enforces it, and the server's list when
        // it answers; without the server the local file's stays.
        done(LoadBlacklistEntries());
        // done is moved into the answer here, so the immediate call with the local lines has to
        // stand before this.
        run<std::vector<BlacklistLine>>(
            [](PgConnection& connection) { return LoadServerBlacklist(connection); },
            [done = std::move(done)](const std::optional<std::vector<BlacklistLine>>& lines) {
                if (!lines)
                    return;
                std::vector<std::string> entries;
                // The server's lines get the same "<number> <value>" shape as the local ones,
                // which the window relies on when it searches by prefix or cuts out the number.
                for (const BlacklistLine& line : *lines)
                    entries.push_back(line.number + " " + line.value);
                done(entries);
            });
    }

    void Add(const char* number, std::string_view reason, std::function<void(const BlacklistAddResult&)> done) override
    {
        // A null or wrongly sized number is answered at once, without starting a job.
        if (!number || !IsIdNumberLength(std::string_view(number).size()))
            return done({BlacklistAddStatus::NotANumber, std::string()});
        // The value carries the time of the request, not the time at which the server gets to it.
        addLine({number, FormatBlacklistValue(GetLocalTime(), reason)}, std::move(done));
    }

    void Find(const char* number, std::function<void(std::optional<bool>)> done) override
    {
        // The number is copied into the job because the caller's buffer may have changed by the
        // time the worker reads it.
        run<bool>([number = std::string(number)](
                      PgConnection& connection) { return FindServerBlacklistEntry(connection, number); },
                  std::move(done));
    }

    void Delete(const char* number, std::function<void(bool)> done) override
    {
        run<bool>(
            [number = std::string(number)](PgConnection& connection) -> std::optional<bool> {
                return DeleteServerBlacklistEntry(connection, number, std::string());
            },
            [number = std::string(number), done = std::move(done)](const std::optional<bool>& deleted) {
                // Gone from the server, by this delete or another just before it. The
                // server holds the change: a local file that cannot take it now is brought
                // up to date by the station, which follows the server's history.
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
                // The server writes the lookup in its access log with the read it returns.
                return LoadLatestStoreRead(connection, number, station);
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

    // The text is that of the latest failed job. run stores the failure just before it calls done,
    // so callers should ask from within their callback.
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
        // The nested optional keeps two outcomes apart: the outer one is empty when the server
        // failed, the inner one when the history has no add to take a reason from.
        run<std::optional<BlacklistLine>>(
            [number = std::string(number), now](PgConnection& connection) -> std::optional<std::optional<BlacklistLine>> {
                const auto events = LoadBlacklistHistory(connection, number);
                if (!events)
                    return std::nullopt;
                // Walks from the newest event back to the first add: for add A, delete, add B,
                // delete the reason is B's.
                for (auto event = events->rbegin(); event != events->rend(); ++event) {
                    if (event->added)
                        return BlacklistLine{number, FormatBlacklistValue(now, BlacklistReasonOf(event->value))};
                }
                // The type is spelled out because std::nullopt here would empty the outer optional
                // and report a server failure.
                return std::optional<BlacklistLine>();
            },
            [this, number = std::string(number), done = std::move(done)](
                const std::optional<std::optional<BlacklistLine>>& line) mutable {
                if (!line)
                    return done({BlacklistAddStatus::WriteFailed, FailureText()});
                if (!*line)
                    return done({BlacklistAddStatus::NotANumber, std::string()});
                // The listing is a second job, started from the first one's answer. In between,
                // the pending count drops to 0 and rises again, so the busy handler hears false
                // and then true.
                addLine(**line, std::move(done));
            });
    }

    const StoreSettings* Store() const override { return &m_settings; }

    bool Busy() const override { return m_pending > 0; }
    // The pending count is not reset here; run lowers it as each cancelled answer comes back.
    void Cancel() override { m_worker.cancel(); }

private:
    void addLine(const BlacklistLine& line, std::function<void(const BlacklistAddResult&)> done)
    {
        run<ServerAddResult>(
            [line](PgConnection& connection) -> std::optional<ServerAddResult> {
                // A manager's change names no desk: the server records the manager's login.
                const ServerAddResult added = AddServerBlacklistEntry(connection, line, std::string());
                if (added == ServerAddResult::Failed)
                    return std::nullopt;
                return added;
            },
            [this, line, done = std::move(done)](const std::optional<ServerAddResult>& added) {
                if (!added)
                    return done({BlacklistAddStatus::WriteFailed, FailureText()});
                if (*added == ServerAddResult::AlreadyListed)
                    return done({BlacklistAddStatus::AlreadyListed, line.number + GbkFromUtf8("已经存在")});
                ListLocally(line); // as for a delete: the station's follow completes it
                done({BlacklistAddStatus::Added, line.number + " " + line.value});
            });
    }

    // A job on the worker; done hears its value (nullopt on failure, m_failure saying
    // why), never after a cancel.
    template <class T>
    void run(std::function<std::optional<T>(PgConnection&)> job, std::function<void(const std::optional<T>&)> done)
    {
        // Only the first of overlapping jobs reports busy and only the last reports idle: with
        // two, the count goes 1, 2, 1, 0 and the handler hears one true and one false.
        if (m_pending++ == 0)
            TellBusy(true);
        m_worker.run<T>(std::move(job), [this, done = std::move(done)](StoreAnswer<T> answer) {
            // Lowered before done runs, because done may open a modal window or start the next
            // job, and both should find the finished one no longer counted. It also comes before
            // the test for a cancel, or a cancelled job would leave the window busy for good.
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
    const StoreSettings m_settings;
    const std::string m_station; // the desk's label, for the server's access log
    StoreFailure m_failure;
    // Changed only where a job is started and where its answer arrives, both on the window's
    // thread, so it needs no lock.
    int m_pending = 0;
    StorePhotoFile m_photoFile; // the latest read's photo, for the detail window
};

} // namespace

std::unique_ptr<ManagerBlacklist> ManagerBlacklist::Files() { return std::make_unique<FileBlacklist>(); }

std::unique_ptr<ManagerBlacklist> ManagerBlacklist::ForStationFolder()
{
    const StoreSettings store = LoadCompanionStoreSettings(SettingsPath(), kManagerConnectionKey);
    if (store.enabled())
        return std::make_unique<StoreBlacklist>(store);
    return Files();
}
