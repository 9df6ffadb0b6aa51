// tamsik: the reader station. Runs from its station folder (the working directory).
#include "fonts.h"
#include "qt_translations.h"
#include "tamsik_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamsik"));
    InstallFontSubstitutions();
    LoadQtTranslations();
    return CTamsikApp().InitInstance();
}
