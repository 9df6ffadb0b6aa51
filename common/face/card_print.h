// Printing a card at life size: the front template with photo, texts and ID number, and the
// back template with issuer and validity, on one page, each side at its offset from the
// settings.
#pragma once

#include "common/record/identity_record.h"
#include "common/face/print_fields.h"

#include <QString>
#include <functional>

class QPainter;
class QPrinter;
class QWidget;

// Shows the print dialog for the printer; true to print. Tests install their own to print
// without a dialog (for instance to a PDF file); an empty hook restores the real dialog.
using PrintDialogHook = std::function<bool(QPrinter& printer, QWidget* owner)>;
void SetPrintDialogHook(PrintDialogHook hook);

// Asks for a printer, then prints one page named "IDCard" from the files of the working
// directory. count is the number of texts the caller holds (always all ten); the page uses
// every field. Returns the one line to show the operator when the print system refused or
// failed the job ("打印失败: ..."), else an empty text (a cancelled dialog included).
QString PrintCard(QWidget* owner, const PrintFields& fields, int count, const char* photoPath);

// Prints a record: a resident card with the templates (PrintCard), any other kind as its
// card face (the face the screen shows) with the card outline at life size. Returns what
// PrintCard returns.
QString PrintRecord(QWidget* owner, const IdentityRecord& record);

// Draws a record's card face on a printer's painter: the face from its headline down,
// starting at the front offset, its card outline 85.6 x 54 mm. Returns 1.
int ComposeFacePrint(QPainter& painter, const IdentityRecord& record);

// Draws the page on a painter whose origin is the printable area's top-left corner, at the
// device's resolution, with the offsets of the settings. directory (GBK) holds "front.bmp",
// "back.bmp" and "num.dat"; a missing picture is left out. Returns 1.
int ComposeCardPrint(QPainter& painter, const PrintFields& fields, int count, const char* photoPath,
                     const char* directory);
