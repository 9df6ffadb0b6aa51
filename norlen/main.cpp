// norlen: the record viewer. Runs from the station folder (the working directory), where
// it finds "Config.dat", "Vossa.ini" and "blacklist.txt"; the archive is in the save folder.
// --station DIR names another folder.
#include "common/face/fonts.h"
#include "common/station/station_dir.h"
#include "norlen/norlen_app.h"
#include "common/gate/qt_translations.h"
#include "common/gate/program_start.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The title of the viewer's message boxes.
    QApplication::setApplicationName(QStringLiteral("Norlen"));
    if (!StartSuiteProgram())
        return 1;
    return CNorlenApp().InitInstance();
}
