// Makes the picture of the blacklist manager for the README: the real window over a small
// list of the demo deck's fictional people, grabbed from the display as a PNG.
// Usage: blacklist_shot OUTPUT.png   (run under a display, e.g. xvfb-run -a)
#include "blacklist/blacklist_dialog.h"
#include "platform/files.h"
#include "common/face/fonts.h"
#include "platform/gbk.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

namespace {

const char kList[] = "[BlackList]\r\n"
                     "910102198503120119=2024-03-18 08:41:07 ; 公安协查\r\n"
                     "91010519920725014X=2024-04-02 14:15:32 ; 公司内部协查\r\n"
                     "930301196905300111=2024-05-11 09:02:55 ; 密码挂失\r\n"
                     "910102195008080136=2024-06-23 17:48:10 ; 公安协查\r\n"
                     "960203197304190102=2024-07-05 10:26:41 ; 酒店协查\r\n";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: blacklist_shot OUTPUT.png\n");
        return 2;
    }
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QApplication::setApplicationName(QStringLiteral("黑名单管理"));
    InstallFontSubstitutions();

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()) || !WriteFileAtomic("blacklist.txt", GbkFromUtf8(kList)))
        return 1;

    CBlackListDlg dialog;
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>();
    list->setCurrentRow(1);
    auto* reason = dialog.findChild<QComboBox*>();
    reason->setCurrentIndex(reason->count() - 1);
    while (!dialog.windowHandle() || !dialog.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();

    const QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
    if (!shot.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
