// The viewer's start-up.
#include "norlen/norlen_app.h"

#include "norlen/norlen_dialog.h"
#include "common/gate/password_gate_dialog.h"

// Runs the password gate and then the viewer, both modally; a cancelled gate also returns 0.
int CNorlenApp::InitInstance()
{
    CPassWordDlg gate(kViewerPasswordGate);
    if (gate.exec() != QDialog::Accepted)
        return 0;
    CNorlenDlg viewer;
    viewer.exec();
    return 0;
}
