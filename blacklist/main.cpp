// blacklist: the blacklist manager. Runs from the station folder (the working directory),
// where it finds "blacklist.txt", "Config.dat" and "Vossa.ini"; --station DIR names another.
#include "blacklist_app.h"
#include "fonts.h"
#include "program_info.h"
#include "qt_translations.h"
#include "station_dir.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (AnswerInfoRequest(argc, argv, {"blacklist", "黑名单管理：添加、查询和删除黑名单上的身份证号码，查看已列入人员的存档证件。"}))
        return 0;
    QApplication app(argc, argv);
    // The title of the manager's message boxes.
    QApplication::setApplicationName(QStringLiteral("黑名单管理"));
    InstallFontSubstitutions();
    LoadQtTranslations();
    if (!StartInStationFolder())
        return 1;
    return CBlackListApp().InitInstance();
}
