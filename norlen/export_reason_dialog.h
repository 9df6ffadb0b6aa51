// The small dialog that asks why a bulk export of the store's reads is made: the store
// keeps the reason in its access log. An empty reason is not taken.
#pragma once

#include <QString>

#include <optional>
#include <string>

class QWidget;

// The reason typed (UTF-8), or nullopt when the operator cancelled.
std::optional<std::string> AskExportReason(QWidget* parent, long long rows);

// The dialog's title, as the display tests find it.
inline const QString kExportReasonTitle = QStringLiteral("导出原因");
