// tamsik: the reader station. Runs from its station folder (the working directory, or the
// folder --station or --default-station names).
#include "program_start.h"
#include "tamsik_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamsik"));
    if (!StartSuiteProgram())
        return 1;
    return CTamsikApp().InitInstance();
}
