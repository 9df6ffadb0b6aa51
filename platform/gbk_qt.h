// The GBK conversions that go through Qt's strings: widgets' text, and UTF-16 for the card's
// text block. Apart from gbk.h, so that code without windows includes no Qt.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// GBK <-> the widgets' strings.
QString QStringFromGbk(std::string_view gbk);
std::string GbkFromQString(const QString& text);

// UTF-16 text (as a card stores it) from UTF-8, for tools that write cards.
std::u16string Ucs2FromUtf8(std::string_view utf8);
