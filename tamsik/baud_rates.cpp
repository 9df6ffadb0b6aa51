// Rate table checks, the current-rate field and the baud-rate dialog's messages.
#include "tamsik/baud_rates.h"

#include "platform/sdtapi.h"

#include <algorithm>

// Checks a rate against the dialog's table, turns the text of the current-rate field back into a
// number, and maps reader result codes to the operator's messages.
bool IsTableRate(unsigned rate)
{
    return std::find(kBaudRates.begin(), kBaudRates.end(), rate) != kBaudRates.end();
}

unsigned ParseCurrentRate(std::string_view field)
{
    unsigned rate = 0;
    for (char c : field.substr(0, kCurrentRateMaxChars)) {
        if (c < '0' || c > '9')
            break;
        // At most seven digits are taken, so the largest value is 9999999 and the multiplication
        // cannot overflow; "9600 x" gives 9600.
        rate = rate * 10 + unsigned(c - '0');
    }
    return rate;
}

QString GetBaudMessage(int result)
{
    switch (result) {
    case kSdtBaudOpenFailed: return QStringLiteral("端口打开失败");
    case kSdtBaudLinkUnusable: return QStringLiteral("SAM_V串口不可用");
    default: return {};
    }
}

QString SetBaudMessage(int result)
{
    switch (result) {
    case kSdtSuccess: return QStringLiteral("设置串口波特率成功");
    case kSdtBaudMismatch: return QStringLiteral("请先获取当前波特率");
    case kSdtBaudTimeout: return QStringLiteral("超时");
    default: return QStringLiteral("端口打开失败");
    }
}
