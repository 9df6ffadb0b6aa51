// The station's start-up.
#include "tamsik_app.h"

#include "config_dialog.h"
#include "linked_reader.h"
#include "settings.h"
#include "station_window.h"

int CTamsikApp::InitInstance()
{
    LoadSettings();
    const LinkedReader linked = LoadLinkedReader();
    CConfigDlg dialog(linked.reader, [&linked] {
        return CTamsikDlg(linked.reader, StationWindowOptions{.readerFault = linked.fault}).exec();
    });
    dialog.Run();
    return 0;
}
