// An edit box limit counted in GBK bytes, as the programs store the text: a Chinese
// character takes two of the bytes, and what is typed or pasted past the limit is cut off.
// A character GBK cannot hold (an emoji, a rare ideograph) is refused with a short hint,
// since it would be stored as "?".
#pragma once

#include <QValidator>
#include <limits>

class GbkLimitValidator : public QValidator {
    Q_OBJECT
public:
    // For a box whose length is checked elsewhere: only what GBK cannot hold is refused.
    static constexpr int kNoByteLimit = std::numeric_limits<int>::max();

    GbkLimitValidator(int maxBytes, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    void ShowRefusedHint() const;

    int m_nMaxBytes;
};
