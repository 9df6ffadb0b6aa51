// The help page through the desktop's URL handler, with xdg-open as the fallback.
#include "tamsik/help_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

void OpenHelpFile()
{
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("TAMSIK_FAQ.htm"));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}
