// norlen: the record viewer. Runs from the station folder (the working directory), where
// it finds "Config.dat", "Vossa.ini" and "blacklist.txt"; the archive is in the save folder.
// --station DIR names another folder.
#include "common/face/fonts.h"
#include "common/station/station_dir.h"
#include "norlen/norlen_app.h"
#include "common/gate/qt_translations.h"
#include "common/gate/program_start.h"
#include "common/station/program_info.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (AnswerInfoRequest(argc, argv, {"norlen", "记录查询：按姓名、号码、性别和时间查询读卡档案，查看证件，导出为 .xlsx 表格。"}))
        return 0;
    QApplication app(argc, argv);
    // The title of the viewer's message boxes.
    QApplication::setApplicationName(QStringLiteral("记录查询"));
    if (!StartSuiteProgram())
        return 1;
    return CNorlenApp().InitInstance();
}
