// A push button drawn from a bitmap resource scaled to the button, with a raised frame,
// or a sunken one while it is held. Without a bitmap it shows its caption on grey.
// Clicks reach the owner as ordinary button clicks.
#pragma once

#include <QColor>
#include <QPushButton>

class CBmpButton : public QPushButton {
    Q_OBJECT
public:
    explicit CBmpButton(int bitmapId = 0, QWidget* parent = nullptr);

    // Shows another bitmap resource (0: none) and repaints.
    void SetBitmap(int bitmapId);
    int bitmapId() const { return m_nBitmapId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nBitmapId;
    QColor m_crBackground{192, 192, 192};
};
