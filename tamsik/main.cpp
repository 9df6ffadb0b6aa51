// tamsik: the reader station. Runs from its station folder (the working directory, or the
// folder --station or --default-station names).
#include "common/face/fonts.h"
#include "common/gate/qt_translations.h"
#include "common/station/station_dir.h"
#include "tamsik/tamsik_app.h"
#include "common/gate/program_start.h"
#include "common/station/program_info.h"
#include "tamsik/station_title.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (AnswerInfoRequest(argc, argv, {"tamsik", "阅读器工作站：读取居民身份证，显示证件、鸣音、警告黑名单上的持证人、存档并打印。"}))
        return 0;
    QApplication app(argc, argv);
    // The title of the station's message boxes.
    QApplication::setApplicationName(QString::fromUtf8(kStationTitle));
    if (!StartSuiteProgram())
        return 1;
    return CTamsikApp().InitInstance();
}
