// norlen: the record viewer. Runs from the station folder (the working directory), where
// it finds "Config.dat", "Vossa.ini" and "blacklist.txt"; the archive is in the save folder.
// --station DIR names another folder.
#include "fonts.h"
#include "norlen_app.h"
#include "program_info.h"
#include "qt_translations.h"
#include "station_dir.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (AnswerInfoRequest(argc, argv, {"norlen", "记录查询：按姓名、号码、性别和时间查询读卡档案，查看证件，导出为 .xlsx 表格。"}))
        return 0;
    QApplication app(argc, argv);
    // The title of the viewer's message boxes.
    QApplication::setApplicationName(QStringLiteral("记录查询"));
    InstallFontSubstitutions();
    LoadQtTranslations();
    if (!StartInStationFolder())
        return 1;
    return CNorlenApp().InitInstance();
}
