// The viewer's pager: a left and a right arrow side by side. The left arrow (or the left
// arrow key, or Page Up) asks for the previous page, the right one (or Page Down) for the
// next; Home and End ask for the first and the last. A click on an arrow gives the pager
// the keyboard, so the keys turn on from there.
#pragma once

#include <QWidget>

class QToolButton;

class PageArrows : public QWidget {
    Q_OBJECT
public:
    explicit PageArrows(QWidget* parent = nullptr);

    QToolButton* leftArrow() const { return m_btnLeft; }
    QToolButton* rightArrow() const { return m_btnRight; }

signals:
    void previousPage();
    void nextPage();
    void firstPage();
    void lastPage();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* m_btnLeft;
    QToolButton* m_btnRight;
};
