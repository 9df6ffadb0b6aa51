// The settings file written back and kept private, or the operator told.
#include "tamsik/settings_save.h"

#include "common/gate/msgbox.h"
#include "platform/private_file.h"
#include "common/record/settings.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstdio>

bool SaveSettingsOrTell(QWidget* owner)
{
    if (SaveSettings())
        return true;
    // The settings stay in effect in memory: the station goes on with them.
    ShowMessageBox(owner, QStringLiteral("无法写入设置文件 Vossa.ini，更改的设置在下次启动时不会保留。"),
                   owner ? owner->windowTitle() : QString(), MsgIcon::Warning);
    return false;
}

void MakeSettingsPrivateOrTell()
{
    if (MakeFilePrivate(SettingsPath()))
        return;
    const QString text = QStringLiteral("无法把 Vossa.ini 设为仅本用户可读：其中的数据库连接信息（可能含密码）其他用户也能看到。");
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    ShowMessageBox(nullptr, text, QCoreApplication::applicationName(), MsgIcon::Warning);
}
