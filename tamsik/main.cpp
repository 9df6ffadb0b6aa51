// tamsik: the reader station. Runs from its station folder (the working directory, or the
// folder --station or --default-station names).
#include "fonts.h"
#include "program_info.h"
#include "qt_translations.h"
#include "station_dir.h"
#include "station_title.h"
#include "tamsik_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (AnswerInfoRequest(argc, argv, {"tamsik", "阅读器工作站：读取居民身份证，显示证件、鸣音、警告黑名单上的持证人、存档并打印。"}))
        return 0;
    QApplication app(argc, argv);
    // The title of the station's message boxes.
    QApplication::setApplicationName(QString::fromUtf8(kStationTitle));
    InstallFontSubstitutions();
    LoadQtTranslations();
    if (!StartInStationFolder())
        return 1;
    return CTamsikApp().InitInstance();
}
