// The manager's blacklist on the files and on the server.
#include "manager_blacklist.h"

#include "gbk.h"
#include "id_check.h"
#include "pg_connection.h"
#include "store_blacklist.h"
#include "settings.h"
#include "store_photo_file.h"
#include "store_query.h"
#include "store_schema.h"
#include "store_settings.h"
#include "systime.h"

namespace {

class FileBlacklist : public ManagerBlacklist {
public:
    std::vector<std::string> LoadEntries() override { return LoadBlacklistEntries(); }
    BlacklistAddResult Add(const char* number, std::string_view reason) override
    {
        return AddBlacklistEntry(number, reason);
    }
    std::optional<bool> Find(const char* number) override { return FindBlacklistEntry(number); }
    bool Delete(const char* number) override { return DeleteBlacklistEntry(number); }
    ArchivedRead LatestRead(const char* number) override { return FindArchivedRead(GetSavePath(), number); }
    std::string FailureText() const override { return GbkFromUtf8("文件操作失败"); }
};

class StoreBlacklist : public ManagerBlacklist {
public:
    explicit StoreBlacklist(std::string connection) : m_connectionString(std::move(connection)) {}

    std::vector<std::string> LoadEntries() override
    {
        // Without the server the list shows the local mirror, as the stations see it.
        const std::optional<std::vector<BlacklistLine>> lines = Mirror();
        if (!lines)
            return LoadBlacklistEntries();
        std::vector<std::string> entries;
        for (const BlacklistLine& line : *lines)
            entries.push_back(line.number + " " + line.value);
        return entries;
    }

    BlacklistAddResult Add(const char* number, std::string_view reason) override
    {
        if (!number || !IsIdNumberLength(std::string_view(number).size()))
            return {BlacklistAddStatus::NotANumber, std::string()};
        PgConnection* connection = Connection();
        const BlacklistLine line{number, FormatBlacklistValue(GetLocalTime(), reason)};
        switch (connection ? AddServerBlacklistEntry(*connection, line) : ServerAddResult::Failed) {
        case ServerAddResult::Added:
            Mirror();
            return {BlacklistAddStatus::Added, line.number + " " + line.value};
        case ServerAddResult::AlreadyListed:
            return {BlacklistAddStatus::AlreadyListed, number + GbkFromUtf8("已经存在")};
        case ServerAddResult::Failed:
            break;
        }
        Drop();
        return {BlacklistAddStatus::WriteFailed, FailureText()};
    }

    std::optional<bool> Find(const char* number) override
    {
        PgConnection* connection = Connection();
        const std::optional<bool> found = connection ? FindServerBlacklistEntry(*connection, number) : std::nullopt;
        if (!found)
            Drop();
        return found;
    }

    bool Delete(const char* number) override
    {
        PgConnection* connection = Connection();
        if (!connection || !DeleteServerBlacklistEntry(*connection, number)) {
            Drop();
            return false;
        }
        Mirror();
        return true;
    }

    ArchivedRead LatestRead(const char* number) override
    {
        ArchivedRead found;
        const auto unreachable = [&] {
            Drop();
            found.status = ArchivedRead::Status::Unreachable;
            return found;
        };
        PgConnection* connection = Connection();
        const auto rows = connection ? LoadLatestStoreRead(*connection, number) : std::nullopt;
        if (!rows)
            return unreachable();
        if (rows->empty())
            return found;
        found.status = ArchivedRead::Status::Found;
        found.record = rows->front().record;
        if (rows->front().hasPhoto) {
            const std::optional<std::string> photo = LoadStoreReadPhoto(*connection, rows->front().id);
            if (!photo)
                return unreachable();
            m_photoFile.Attach(*photo, found.record);
        }
        return found;
    }

    std::string FailureText() const override { return GbkFromUtf8("无法连接数据库服务器"); }

private:
    // The connection, made (with the schema in place) on first use and after a failure.
    PgConnection* Connection()
    {
        if (!m_connection || !m_connection->connected())
            m_connection = OpenStore(m_connectionString);
        return m_connection.get();
    }
    void Drop() { m_connection.reset(); }

    // Loads the server's list and rewrites the local file to match; nullopt when the
    // server could not be asked.
    std::optional<std::vector<BlacklistLine>> Mirror()
    {
        PgConnection* connection = Connection();
        auto lines = connection ? LoadServerBlacklist(*connection) : std::nullopt;
        if (!lines)
            Drop();
        else
            MirrorBlacklistFile(BlacklistFilePath(), *lines);
        return lines;
    }

    const std::string m_connectionString;
    std::unique_ptr<PgConnection> m_connection;
    StorePhotoFile m_photoFile; // the latest read's photo, for the detail window
};

} // namespace

std::unique_ptr<ManagerBlacklist> ManagerBlacklist::Files() { return std::make_unique<FileBlacklist>(); }

std::unique_ptr<ManagerBlacklist> ManagerBlacklist::ForStationFolder()
{
    const StoreSettings store = LoadStoreSettings(SettingsPath());
    if (store.enabled())
        return std::make_unique<StoreBlacklist>(store.connection);
    return Files();
}
