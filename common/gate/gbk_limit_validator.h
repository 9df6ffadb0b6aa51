// An edit box limit counted in GBK bytes, as the programs store the text: a Chinese
// character takes two of the bytes, and input that would pass the limit is refused.
#pragma once

#include <QValidator>

class GbkLimitValidator : public QValidator {
    Q_OBJECT
public:
    GbkLimitValidator(int maxBytes, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    int m_nMaxBytes;
};
