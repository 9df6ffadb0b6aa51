// An edit box limit counted in GBK bytes, as the programs store the text: a Chinese
// character takes two of the bytes, and what is typed or pasted past the limit is cut off.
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
