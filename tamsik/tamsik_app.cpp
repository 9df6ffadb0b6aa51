// The station's start-up.
#include "tamsik/tamsik_app.h"

#include "tamsik/config_dialog.h"
#include "platform/files.h"
#include "tamsik/linked_reader.h"
#include "platform/private_file.h"
#include "common/record/settings.h"
#include "store/desk/station_store.h"
#include "tamsik/station_window.h"
#include "tamsik/settings_save.h"

#include <QDateTime>

#include <memory>

int CTamsikApp::InitInstance()
{
    LoadSettings();
    // With a [Store] section the reads go to the site's server and the blacklist follows it,
    // on a thread of their own that the read worker never waits for.
    // The settings file then holds the connection string, perhaps with a password: it is
    // made owner-only, and every later write of it keeps that.
    std::unique_ptr<StationStore> store;
    if (const StoreSettings settings = LoadStoreSettings(SettingsPath()); settings.enabled()) {
        MakeSettingsPrivateOrTell();
        store = std::make_unique<StationStore>(settings, CurrentDirGbk(), GetSavePath(), GetMaxCount());
    }
    const LinkedReader linked = LoadLinkedReader();
    CConfigDlg dialog(linked.reader, [&linked, &store] {
        if (store)
            store->SetArchive(GetSavePath(), GetMaxCount());
        StationWindowOptions options;
        options.readerFault = linked.fault;
        if (store) {
            options.storeLine = [&store] {
                return StoreStatusText(store->Status(), QDateTime::currentMSecsSinceEpoch());
            };
            options.archived = [&store](const ArchiveAddition& read) { store->NoteArchived(read); };
            options.listed = [&store](const BlacklistHit& hit) { store->RaiseHit(hit); };
            options.hitLine = [&store] {
                return HitStatusText(store->Status(), QDateTime::currentMSecsSinceEpoch());
            };
        }
        return CTamsikDlg(linked.reader, options).exec();
    });
    if (linked.serial)
        dialog.UseSerialDriver(*linked.serial);
    dialog.Run();
    return 0;
}
