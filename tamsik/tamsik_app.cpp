// The station's start-up.
#include "tamsik_app.h"

#include "config_dialog.h"
#include "linked_reader.h"
#include "settings.h"
#include "station_window.h"

int CTamsikApp::InitInstance()
{
    LoadSettings();
    const ReaderInterface& reader = LinkedReaderInterface();
    CConfigDlg dialog(reader, [&reader] { return CTamsikDlg(reader).exec(); });
    dialog.Run();
    return 0;
}
