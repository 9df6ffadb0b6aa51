// The station's start-up.
#include "tamsik_app.h"

#include "config_dialog.h"
#include "files.h"
#include "linked_reader.h"
#include "settings.h"
#include "station_store.h"
#include "station_window.h"

#include <memory>

int CTamsikApp::InitInstance()
{
    LoadSettings();
    // With a [Store] section the reads go to the site's server and the blacklist follows it,
    // on a thread of their own that the read worker never waits for.
    std::unique_ptr<StationStore> store;
    if (const StoreSettings settings = LoadStoreSettings(SettingsPath()); settings.enabled())
        store = std::make_unique<StationStore>(settings, CurrentDirGbk(), GetSavePath(), GetMaxCount());
    const LinkedReader linked = LoadLinkedReader();
    CConfigDlg dialog(linked.reader, [&linked, &store] {
        if (store)
            store->SetArchive(GetSavePath(), GetMaxCount());
        return CTamsikDlg(linked.reader, StationWindowOptions{.readerFault = linked.fault}).exec();
    });
    dialog.Run();
    return 0;
}
