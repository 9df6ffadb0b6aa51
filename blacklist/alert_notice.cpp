// The alert tone on a pool thread, and the notice through the desktop's notification
// service on the session bus (org.freedesktop.Notifications).
#include "blacklist/alert_notice.h"

#include "platform/gbk.h"
#include "platform/tone.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QThreadPool>
#include <QVariantMap>

namespace {

// Higher and longer than the read beep, so that it is not taken for one.
constexpr int kToneHz = 880;
constexpr int kToneMs = 400;
constexpr int kUrgencyCritical = 2; // stays on screen until dismissed

// A desktop session's bus: named in the environment or at its usual place. Without one,
// nothing is started to make one (libdbus would launch a bus of its own).
bool SessionBusThere()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

} // namespace

QString AlertNoticeTitle(const AlertRow& row)
{
    return row.sighting ? QStringLiteral("同证多处") : QStringLiteral("黑名单告警");
}

QString AlertNoticeBody(const AlertRow& row)
{
    if (row.sighting)
        return QStringLiteral("同一证件在 %1 和 %2 读取").arg(QStringFromGbk(row.station), QStringFromGbk(row.otherStation));
    return QStringLiteral("%1 读到黑名单人员，请在实时告警中处理").arg(QStringFromGbk(row.station));
}

void AnnounceAlert(const AlertRow& row)
{
    QThreadPool::globalInstance()->start([] { PlayTone(kToneHz, kToneMs); });
    if (!SessionBusThere())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(kUrgencyCritical)}};
    notify << QStringLiteral("黑名单") << 0u << QStringLiteral("dialog-warning") << AlertNoticeTitle(row)
           << AlertNoticeBody(row) << QStringList() << hints << -1;
    bus.call(notify, QDBus::NoBlock);
}
