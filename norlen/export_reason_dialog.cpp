// The export reason dialog.
#include "norlen/export_reason_dialog.h"

#include "common/gate/msgbox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Asks for the reason in a modal dialog and returns it trimmed as UTF-8, or nullopt when the
// dialog ends without acceptance. The accept handler lets only a text that is not blank close the
// dialog, so a returned reason is never empty.
std::optional<std::string> AskExportReason(QWidget* parent, long long rows)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(kExportReasonTitle);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("导出 %1 条记录，请填写导出原因：").arg(rows), &dialog));
    auto* reason = new QLineEdit(&dialog);
    // The limit counts UTF-16 units, not bytes: 500 Chinese characters give 1500 bytes of UTF-8.
    reason->setMaxLength(500);
    layout->addWidget(reason);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Not tied straight to accept: a blank text must keep the dialog open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (reason->text().trimmed().isEmpty()) {
            ShowMessageBox(&dialog, QStringLiteral("请填写导出原因"), kExportReasonTitle, MsgIcon::Warning);
            reason->setFocus();
            return;
        }
        dialog.accept();
    });
    reason->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return reason->text().trimmed().toStdString();
}
