// The GBK conversions that go through Qt's strings, in a file of their own: a program that
// never shows a window (storeadmin) links the rest of the GBK layer without Qt.
#include "platform/gbk_qt.h"

#include "platform/gbk.h"

QString QStringFromGbk(std::string_view gbk) { return QString::fromStdString(Utf8FromGbk(gbk)); }

std::string GbkFromQString(const QString& text) { return GbkFromUtf8(text.toStdString()); }

std::u16string Ucs2FromUtf8(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}
