// Where the manager's list, add, find and delete act: the folder's "blacklist.txt", or,
// when "Vossa.ini" has a [Store] section, the site's server. On the server every change
// is an event of its history; after each of its own the manager makes the same change in
// the local file (so this desk's station and viewer see it at once), and nothing else:
// the local file is never rewritten to equal the server's list, which may be empty or
// wrong. The list shown is the server's, or the local file's while the server is away.
// A listed person's latest read is looked up where the reads are: the folder's archive,
// or the server.
//
// Every operation answers through its callback on the window's thread: at once on the
// files; on the store once a worker thread has had the server's answer, the window
// staying responsive meanwhile (it hears Busy through the busy handler), and not at all
// after Cancel.
#pragma once

#include "blacklist/archived_read.h"
#include "common/files/blacklist_file.h"
#include "store/data/store_blacklist.h"
#include "store/pg/store_settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ManagerBlacklist {
public:
    // The files, or the server when the working directory's settings name one.
    static std::unique_ptr<ManagerBlacklist> ForStationFolder();
    static std::unique_ptr<ManagerBlacklist> Files();

    virtual ~ManagerBlacklist() = default;

    // The list lines, "<number> <value>": on the store the local file's at once, then
    // the server's when it answers.
    virtual void LoadEntries(std::function<void(const std::vector<std::string>&)> done) = 0;
    virtual void Add(const char* number, std::string_view reason,
                     std::function<void(const BlacklistAddResult&)> done) = 0;
    // nullopt when the list could not be asked (FailureText says why).
    virtual void Find(const char* number, std::function<void(std::optional<bool>)> done) = 0;
    // False when the entry could not be removed (FailureText says why).
    virtual void Delete(const char* number, std::function<void(bool)> done) = 0;
    // The listed person's most recent read, for the detail window: in the save folder's
    // archive, or on the server across every station.
    virtual void LatestRead(const char* number, std::function<void(const ArchivedRead&)> done) = 0;
    // The message for the last failed operation (GBK).
    virtual std::string FailureText() const = 0;

    // The server's history of a number (the files keep none: HasHistory is false);
    // nullopt when the server failed.
    virtual bool HasHistory() const { return false; }
    virtual void History(const char*, std::function<void(const std::optional<std::vector<BlacklistEvent>>&)>) {}
    // Lists a deleted number again with the reason of its last add, as an add event.
    virtual void Restore(const char*, std::function<void(const BlacklistAddResult&)>) {}

    // The site's store the security console follows; null on the files, which know of no
    // other desk.
    virtual const StoreSettings* Store() const { return nullptr; }

    // Told true when server work starts and false when it has ended (or been cancelled).
    void SetBusyHandler(std::function<void(bool)> handler) { m_busyHandler = std::move(handler); }
    virtual bool Busy() const { return false; }
    // Ends the server work in progress at once; its callback is not called.
    virtual void Cancel() {}

protected:
    void TellBusy(bool busy) const
    {
        if (m_busyHandler)
            m_busyHandler(busy);
    }

private:
    std::function<void(bool)> m_busyHandler;
};
