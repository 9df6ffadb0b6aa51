// norlen: the record viewer. Runs from the station folder (the working directory), where
// it finds "Config.dat", "Vossa.ini" and "blacklist.txt"; the archive is in the save folder.
// --station DIR names another folder.
#include "norlen_app.h"
#include "program_start.h"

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
