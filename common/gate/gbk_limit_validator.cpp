// Keeps edit box text within a number of GBK bytes.
#include "gbk_limit_validator.h"

#include "gbk.h"

GbkLimitValidator::GbkLimitValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_nMaxBytes(maxBytes)
{
}

QValidator::State GbkLimitValidator::validate(QString& input, int& pos) const
{
    // Drop characters before the cursor, the ones just typed or pasted, until the text
    // fits: a paste keeps as much of itself as fits, a typed character past the limit goes.
    while (int(GbkFromQString(input).size()) > m_nMaxBytes) {
        if (pos <= 0)
            return Invalid;
        const int width = pos >= 2 && input.at(pos - 1).isLowSurrogate() ? 2 : 1;
        input.remove(pos - width, width);
        pos -= width;
    }
    return Acceptable;
}
