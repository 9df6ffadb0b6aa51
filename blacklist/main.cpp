// blacklist: the blacklist manager. Runs from the station folder (the working directory),
// where it finds "blacklist.txt", "Config.dat" and "Vossa.ini"; --station DIR names another.
#include "blacklist/blacklist_app.h"
#include "common/face/fonts.h"
#include "common/gate/qt_translations.h"
#include "common/station/station_dir.h"
#include "common/gate/program_start.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The title of the manager's message boxes.
    QApplication::setApplicationName(QStringLiteral("BlackList"));
    if (!StartSuiteProgram())
        return 1;
    return CBlackListApp().InitInstance();
}
