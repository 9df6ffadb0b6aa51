// Refuses edit box text longer than a number of GBK bytes.
#include "gbk_limit_validator.h"

#include "gbk.h"

GbkLimitValidator::GbkLimitValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_nMaxBytes(maxBytes)
{
}

QValidator::State GbkLimitValidator::validate(QString& input, int&) const
{
    return int(GbkFromQString(input).size()) <= m_nMaxBytes ? Acceptable : Invalid;
}
