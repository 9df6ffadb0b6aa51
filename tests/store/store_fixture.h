// Station folders for the store's tests: cards made from numbered fictional people,
// archived the way the station archives them, and a wait for a condition.
#pragma once

#include "common/files/archive.h"
#include "readersim/card_fields.h"
#include "platform/files.h"
#include "store/pg/pg_connection.h"
#include "common/record/settings.h"
#include "settings_archive.h"
#include "station_folder.h"
#include "store/data/store_desk.h"
#include "store/data/store_reads.h"
#include "store/schema/schema_sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The n-th person: a fictional name, odd n male, an ID number ending in n.
inline CardFields NumberedPerson(int n, const std::string& name = "")
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "91010219900101%03d", n % 1000);
    const std::string first17 = digits;
    CardFields fields;
    fields.name = name.empty() ? "测试" + std::to_string(n) : name;
    fields.sex = n % 2 == 1 ? "1" : "2";
    fields.nation = "01";
    fields.birth = "19900101";
    fields.address = "云溪省青禾市白鹭区柳荫路" + std::to_string(n) + "号";
    fields.idNumber = first17 + IdCheckCharacter(first17);
    fields.issuer = "青禾市公安局";
    fields.validFrom = "20150601";
    fields.validTo = "20350601";
    return fields;
}

inline std::string PersonIdNumber(int n) { return NumberedPerson(n).idNumber; }

// A stand-in photo file: what matters to the store is that its bytes travel unchanged.
inline std::string PersonPhoto(int n) { return "BM-photo-of-" + std::to_string(n); }

// The person's read at the time, with the person's photo, as the store takes it.
inline StoredRead PersonRead(int n, const SystemTime& time, const std::string& name = "")
{
    const BuiltMessage message = BuildBaseMessage(NumberedPerson(n, name));
    StoredRead read;
    read.stamp.assign(reinterpret_cast<const char*>(&time), sizeof time);
    read.baseMessage.assign(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size());
    read.photo = PersonPhoto(n);
    return read;
}

// Lays the person's last-read files into the save folder and archives them, as the
// station does after a read (the settings must have been loaded); returns what the
// archiving tells its follower.
inline ArchiveAddition ArchivePerson(int n, const std::string& name = "")
{
    const BuiltMessage message = BuildBaseMessage(NumberedPerson(n, name));
    const std::string savePath = GetSavePath();
    WriteFileAtomic(savePath + "basemsg.txt",
                    std::string(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size()));
    WriteFileAtomic(savePath + "image.bmp", PersonPhoto(n));
    ArchiveAddition archived;
    ArchiveLastRead(SettingsArchive(), &archived);
    return archived;
}

// Writes Vossa.ini (lines with LF) with CR LF line ends into the folder.
inline void WriteStationSettings(const std::string& folder, const std::string& lines)
{
    WriteIniFile(folder + "/Vossa.ini", lines);
}

// Runs the window thread's events (queued calls from the store's threads) until the
// condition holds; false after timeoutMs.
template <class Condition>
bool Spin(Condition condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

template <class Condition>
bool WaitFor(Condition condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A number the server answers with, or -1.
inline long long ServerNumber(PgConnection& connection, const char* sql)
{
    const PgResult result = connection.exec(sql);
    return result.ok() && result.rows() == 1 ? result.integer(0, 0) : -1;
}

// A desk registered on the server under the connection's login, with an identity made
// from its label, so that the same label is the same desk throughout a test.
inline StoreDesk TestDesk(PgConnection& connection, const std::string& label)
{
    char id[40];
    std::snprintf(id, sizeof id, "0000%016zx", std::hash<std::string>{}(label));
    const StoreDesk desk{id, label};
    StoreFailure failure;
    GreetStore(connection, desk, 0, failure);
    return desk;
}

// The server's access log, a line per entry: "login | program | desk | action | criteria | rows".
inline std::vector<std::string> AccessLogLines(PgConnection& connection)
{
    std::vector<std::string> lines;
    const PgResult log = connection.exec(
        "SELECT concat_ws(' | ', login, program, desk, action, criteria, rows) FROM vossa.vossa_access_log ORDER BY seq");
    for (int row = 0; row < log.rows(); ++row)
        lines.push_back(log.text(row, 0));
    return lines;
}

// A store as programs of version 3 left it: every object in public, roles vossa_*; false
// when a step failed.
inline bool MakeVersionThreeStore(PgConnection& admin)
{
    if (!admin.execScript("CREATE ROLE vossa_desk NOLOGIN; CREATE ROLE vossa_manager NOLOGIN;"
                          " CREATE ROLE vossa_viewer NOLOGIN;"
                          " CREATE TABLE vossa_schema (version integer NOT NULL);"
                          " INSERT INTO vossa_schema VALUES (3)")
             .ok())
        return false;
    for (const char* step : {kStep1Sql, kStep2Sql, kStep3Sql, kStep3FinishSql}) {
        if (!admin.execScript(step).ok())
            return false;
    }
    return true;
}
