// The viewer's pager: a left and a right arrow side by side. The left arrow (or the left
// arrow key) asks for the previous page, the right one for the next.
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* m_btnLeft;
    QToolButton* m_btnRight;
};
