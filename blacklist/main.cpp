// blacklist: the blacklist manager. Runs from the station folder (the working directory),
// where it finds "blacklist.txt", "Config.dat" and "Vossa.ini".
#include "blacklist_app.h"
#include "fonts.h"
#include "qt_translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The title of the manager's message boxes.
    QApplication::setApplicationName(QStringLiteral("BlackList"));
    InstallFontSubstitutions();
    LoadQtTranslations();
    return CBlackListApp().InitInstance();
}
