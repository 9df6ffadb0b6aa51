// blacklist: the blacklist manager. Runs from the station folder (the working directory),
// where it finds "blacklist.txt", "Config.dat" and "Vossa.ini"; --station DIR names another.
#include "blacklist_app.h"
#include "program_start.h"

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
