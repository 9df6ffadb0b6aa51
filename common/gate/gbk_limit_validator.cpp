// Keeps edit box text within a number of GBK bytes, and within what GBK can hold.
#include "common/gate/gbk_limit_validator.h"

#include "platform/gbk.h"
#include "platform/gbk_qt.h"

#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace {

bool GbkHolds(const QString& character)
{
    return GbkFromUtf8Exact(character.toStdString()).has_value();
}

} // namespace

GbkLimitValidator::GbkLimitValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_nMaxBytes(maxBytes)
{
}

QValidator::State GbkLimitValidator::validate(QString& input, int& pos) const
{
    // A character GBK cannot hold would be stored as "?": it is refused as it is typed or
    // pasted, and a hint under the box says why nothing appeared.
    bool refused = false;
    for (int i = 0; i < input.size();) {
        const int width = input.at(i).isHighSurrogate() && i + 1 < input.size() ? 2 : 1;
        if (GbkHolds(input.mid(i, width))) {
            i += width;
            continue;
        }
        input.remove(i, width);
        if (pos > i)
            pos -= std::min(width, pos - i);
        refused = true;
    }
    if (refused)
        ShowRefusedHint();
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

void GbkLimitValidator::ShowRefusedHint() const
{
    auto* box = qobject_cast<QWidget*>(parent());
    if (box == nullptr || !box->isVisible())
        return;
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), QStringLiteral("无法保存的字符，未输入"), box);
}
