// The card detail window both companion programs open on a double-click: one archived
// read drawn as a card facsimile with the holder's photo, on a borderless window with
// rounded corners that is dragged by its face, with print and close buttons.
#pragma once

#include "common/gate/bmp_button.h"
#include "common/record/identity_record.h"

#include <QDialog>
#include <QImage>

constexpr int kIdDetailClose = 2;
constexpr int kIdDetailPrint = 3;

class CIDCardDlg : public QDialog {
    Q_OBJECT
public:
    // Without a parent the window centres over the active window.
    explicit CIDCardDlg(QWidget* parent = nullptr);

    // Set by the caller before the window is shown.
    IdentityRecord m_record{};
    int m_bBlacklisted = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onPrintClicked();

private:
    void buildButtons();
    void loadBackground();
    void centreOverOwner(QWidget* parent);

    CBmpButton* m_btnClose = nullptr;
    CBmpButton* m_btnPrint = nullptr;
    QImage m_hBackground;
    QImage m_hPhoto; // loaded by the first paint that can read the record's photo
};
