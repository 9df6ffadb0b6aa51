// norlen: the record viewer. Runs from the station folder (the working directory), where
// it finds "Config.dat", "Vossa.ini" and "blacklist.txt"; the archive is in the save folder.
#include "fonts.h"
#include "norlen_app.h"
#include "qt_translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The title of the viewer's message boxes.
    QApplication::setApplicationName(QStringLiteral("Norlen"));
    InstallFontSubstitutions();
    LoadQtTranslations();
    return CNorlenApp().InitInstance();
}
