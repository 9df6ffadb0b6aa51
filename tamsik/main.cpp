// tamsik: the reader station. Runs from its station folder (the working directory, or the
// folder --station or --default-station names).
#include "common/face/fonts.h"
#include "common/gate/qt_translations.h"
#include "common/station/station_dir.h"
#include "tamsik/tamsik_app.h"
#include "common/gate/program_start.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamsik"));
    if (!StartSuiteProgram())
        return 1;
    return CTamsikApp().InitInstance();
}
