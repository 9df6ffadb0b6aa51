// What the print system says of the job just handed to it. Qt gives a page to CUPS and
// drops CUPS's answer, so a refused or failed job would otherwise pass without a word.
#pragma once

#include <QString>

// The start of the one line that tells the operator a print failed.
inline constexpr char kPrintFailedPrefix[] = "打印失败: ";

// Call right after the job for the CUPS destination was sent (on the thread that sent it):
// the operator's one line when the print system refused the job or has already aborted or
// cancelled it, else an empty text. A job held on a stopped queue is fine.
QString PrintJobFailure(const QString& destination);
