// The card detail window: painting through the card face renderer, button places,
// dragging by the face, printing the shown record, closing by Esc or Enter.
#include "common/gate/card_detail_dialog.h"

#include "common/gate/card_detail_geometry.h"
#include "common/face/card_face.h"
#include "common/face/card_print.h"
#include "common/gate/dialog_units.h"
#include "common/gate/face_drag.h"
#include "platform/gbk.h"
#include "common/gate/msgbox.h"
#include "assets/resources.h"
#include "common/record/settings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

CIDCardDlg::CIDCardDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("身份证信息"));
    buildButtons();
    new FaceDrag(this); // dragged by its face
    m_btnPrint->SetBitmap(kBitmapPrint);
    m_btnClose->SetBitmap(kBitmapExit);
    const QSize size(kCardDetailWidth, kCardDetailHeight);
    setFixedSize(size);
    setMask(RoundedWindowRegion(size, kCardDetailCornerEllipse));
    loadBackground();
    centreOverOwner(parent);
}

// The buttons start at their template places; the window's fixed size then moves them
// to the bottom-right corner (resizeEvent).
void CIDCardDlg::buildButtons()
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    m_btnClose = new CBmpButton(0, this);
    m_btnClose->setText(QStringLiteral("关闭"));
    PlaceControl(m_btnClose, kIdDetailClose, 257, 174, 50, 14, units);
    m_btnPrint = new CBmpButton(0, this);
    m_btnPrint->setText(QStringLiteral("打印"));
    PlaceControl(m_btnPrint, kIdDetailPrint, 187, 174, 50, 14, units);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnPrint, &QPushButton::clicked, this, &CIDCardDlg::onPrintClicked);
}

void CIDCardDlg::loadBackground()
{
    const QImage picture(QString::fromStdString(PathFromGbk(GetBgBmp()).string()));
    if (!picture.isNull())
        m_hBackground = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CIDCardDlg::centreOverOwner(QWidget* parent)
{
    QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    move(CenteredTopLeft(owner ? owner->frameGeometry() : available, size(), available));
}

void CIDCardDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawCardFace(painter, rect(), m_record, m_hBackground.isNull() ? nullptr : &m_hBackground, &m_hPhoto,
                 m_bBlacklisted != 0, nullptr, CardFaceVariant::Detail);
}

void CIDCardDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const CardDetailButtonPlaces places = CardDetailButtonPlacesFor(size());
    m_btnPrint->setGeometry(places.print);
    m_btnClose->setGeometry(places.close);
}

void CIDCardDlg::keyPressEvent(QKeyEvent* event)
{
    // The window has no default button: Enter ends it like OK, Esc like cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        accept();
    else
        QDialog::keyPressEvent(event);
}

void CIDCardDlg::onPrintClicked()
{
    const QString failure = PrintRecord(this, m_record);
    if (!failure.isEmpty())
        ShowMessageBox(this, failure, QCoreApplication::applicationName(), MsgIcon::Error);
}
