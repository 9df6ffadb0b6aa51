// Beside the pager: buttons to the first and the last page, and the page shown as a
// number to type over (Enter goes there), with the number of pages after it.
#pragma once

#include <QWidget>

class QIntValidator;
class QLabel;
class QLineEdit;
class QToolButton;

class PageJump : public QWidget {
    Q_OBJECT
public:
    explicit PageJump(QWidget* parent = nullptr);

    // The page shown and the number of pages (0: none, the controls disabled).
    void ShowPage(int page, int pageCount);

    QToolButton* firstButton() const { return m_btnFirst; }
    QToolButton* lastButton() const { return m_btnLast; }
    QLineEdit* pageEdit() const { return m_editPage; }

signals:
    void firstPage();
    void lastPage();
    // A page number typed and confirmed with Enter (at least 1).
    void pageTyped(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Enter in the number box goes to the page; it does not reach the window's default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_btnFirst;
    QLineEdit* m_editPage;
    QIntValidator* m_pageRange;
    QLabel* m_staticCount;
    QToolButton* m_btnLast;
};
