// The manager's start-up.
#include "blacklist/blacklist_app.h"

#include "blacklist/blacklist_dialog.h"
#include "common/gate/password_gate_dialog.h"

// Runs gate and window as modal dialogs in turn; returns 0 even when the gate is cancelled.
int CBlackListApp::InitInstance()
{
    CPassWordDlg gate(kManagerPasswordGate);
    if (gate.exec() != QDialog::Accepted)
        return 0;
    CBlackListDlg dialog;
    dialog.exec();
    return 0;
}
