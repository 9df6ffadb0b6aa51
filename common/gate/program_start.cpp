// The programs' common start: fonts, translations, station folder.
#include "common/gate/program_start.h"

#include "common/face/fonts.h"
#include "common/gate/msgbox.h"
#include "common/gate/qt_translations.h"
#include "common/station/station_dir.h"

#include <QCoreApplication>

#include <cstdio>

bool StartSuiteProgram()
{
    InstallFontSubstitutions();
    // Without Qt's translations installed its own windows stay in English; the suite's
    // texts are its own and still Chinese, so the program goes on.
    LoadQtTranslations();
    const QString failure = StartInStationFolder();
    if (failure.isEmpty())
        return true;
    std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
    ShowMessageBox(nullptr, failure, QCoreApplication::applicationName(), MsgIcon::Error);
    return false;
}
