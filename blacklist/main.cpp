// blacklist: the blacklist manager. Runs from the station folder (the working directory),
// where it finds "blacklist.txt", "Config.dat" and "Vossa.ini"; --station DIR names another.
#include "blacklist/blacklist_app.h"
#include "common/face/fonts.h"
#include "common/gate/qt_translations.h"
#include "common/station/station_dir.h"
#include "common/gate/program_start.h"
#include "common/station/program_info.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (AnswerInfoRequest(argc, argv, {"blacklist", "黑名单管理：添加、查询和删除黑名单上的身份证号码，查看已列入人员的存档证件。"}))
        return 0;
    QApplication app(argc, argv);
    // The title of the manager's message boxes.
    QApplication::setApplicationName(QStringLiteral("黑名单管理"));
    if (!StartSuiteProgram())
        return 1;
    return CBlackListApp().InitInstance();
}
