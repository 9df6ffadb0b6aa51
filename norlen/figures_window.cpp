// The 统计 window: heading, grouping, a tab per chart, and saving and printing the chart shown.
#include "norlen/figures_window.h"

#include "common/gate/msgbox.h"
#include "common/gate/qt_translations.h"
#include "platform/files.h"

#include <QBuffer>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 640; // within 1024 x 768 with the window's frame and a panel

} // namespace

// Builds and connects all the controls before it calls the loader, because the loader may answer
// inside that call and showFigures then uses the tabs, the grouping box and the buttons at once.
// The answer holds a QPointer rather than the bare this, as a later answer can outlive the window.
FiguresWindow::FiguresWindow(QWidget* parent, const QString& heading, const FiguresLoader& load)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("统计"));
    resize(kWindowWidth, kWindowHeight);
    // In the middle of the viewer's screen, whole with its title bar: centred on a viewer
    // near the screen's top it would reach above it.
    if (const QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(shown->availableGeometry().center() - rect().center());

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(heading, this);
    top->addWidget(label, 1);
    top->addWidget(new QLabel(QStringLiteral("分组:"), this));
    m_comboGrouping = new QComboBox(this);
    // Each item carries its grouping as data, which showFigures searches and showCharts reads, so
    // neither depends on the order of the items.
    for (const FigureGrouping grouping : {FigureGrouping::Day, FigureGrouping::Week, FigureGrouping::Month})
        m_comboGrouping->addItem(GroupingName(grouping), int(grouping));
    top->addWidget(m_comboGrouping);

    m_tabs = new QTabWidget(this);
    m_staticStatus = new QLabel(QStringLiteral("正在统计…"), this);
    m_staticStatus->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_staticStatus, 1);
    m_btnSave = new QPushButton(QStringLiteral("保存图片..."), this);
    m_btnPrint = new QPushButton(QStringLiteral("打印..."), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* button : {m_btnSave, m_btnPrint, close}) {
        // Otherwise Enter in the dialog could press one of these buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // There is no chart to save or print until showFigures gets figures.
    m_btnSave->setEnabled(false);
    m_btnPrint->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    connect(m_comboGrouping, &QComboBox::currentIndexChanged, this, &FiguresWindow::onGroupingChanged);
    connect(m_btnSave, &QPushButton::clicked, this, &FiguresWindow::onSaveClicked);
    connect(m_btnPrint, &QPushButton::clicked, this, &FiguresWindow::onPrintClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // The answer may come after the window has gone: then nothing is shown.
    load([window = QPointer<FiguresWindow>(this)](const FiguresAnswer& answer) {
        if (window)
            window->showFigures(answer);
    });
}

// Takes the loader's answer. On a failure only the status text changes: the buttons stay disabled,
// and m_figures stays empty, so a change of grouping draws nothing.
void FiguresWindow::showFigures(const FiguresAnswer& answer)
{
    if (!answer.figures) {
        m_staticStatus->setText(QString::fromStdString(answer.failure));
        return;
    }
    // Kept for the window's life, since each change of grouping builds the charts again from them
    // without asking the loader.
    m_figures = answer.figures;
    {
        // m_figures is already set, so an unblocked change of the index would build the charts
        // here and then a second time at the end.
        const QSignalBlocker quiet(m_comboGrouping);
        m_comboGrouping->setCurrentIndex(m_comboGrouping->findData(int(GroupingForPeriod(m_figures->first,
                                                                                          m_figures->last))));
    }
    m_staticStatus->setText(QStringLiteral("共 %1 条记录").arg(m_figures->Total()));
    m_btnSave->setEnabled(true);
    m_btnPrint->setEnabled(true);
    showCharts();
}

void FiguresWindow::showCharts()
{
    // The index is -1 while there are no tabs, as on the first call. It is read before the tabs
    // go, so that the operator stays on the same chart after a change of grouping.
    const int shown = std::max(m_tabs->currentIndex(), 0);
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        // removeTab only takes the page out and does not destroy it; deleting the view also
        // deletes the chart it owns.
        m_tabs->removeTab(0);
        delete page;
    }
    const auto grouping = static_cast<FigureGrouping>(m_comboGrouping->currentData().toInt());
    for (FigureChart& figure : BuildFigureCharts(*m_figures, grouping)) {
        // Ownership passes from the unique_ptr to the view, and with addTab from there to the tab
        // widget.
        auto* view = new QChartView(figure.chart.release());
        view->setRenderHint(QPainter::Antialiasing);
        m_tabs->addTab(view, figure.name);
    }
    m_tabs->setCurrentIndex(std::min(shown, m_tabs->count() - 1));
    // The keyboard on the charts: Ctrl+Tab turns to the next.
    m_tabs->setFocus(Qt::OtherFocusReason);
}

// A grouping picked before the figures arrive draws nothing, and showFigures then replaces it with
// the one that suits the period.
void FiguresWindow::onGroupingChanged()
{
    if (m_figures)
        showCharts();
}

// Null while there are no tabs; saving and printing both test for it.
QChartView* FiguresWindow::currentView() const { return qobject_cast<QChartView*>(m_tabs->currentWidget()); }

QString FiguresWindow::ChooseImagePath(const QString& suggested)
{
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("PNG 图片 (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(suggested);
    ShowFileDetailsInChinese(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The chart as shown, written whole as a PNG picture.
void FiguresWindow::onSaveClicked()
{
    QChartView* view = currentView();
    if (!view)
        return;
    // The tab's text goes into the suggested name, as in 统计-每日读卡.png.
    const QString path = ChooseImagePath(QStringLiteral("统计-%1.png").arg(m_tabs->tabText(m_tabs->currentIndex())));
    if (path.isEmpty())
        return;
    // The picture is encoded in memory first, so a failed encoding never gets as far as the chosen
    // file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // grab takes the view at its present size, so a larger window gives a larger picture.
    const bool encoded = view->grab().save(&buffer, "PNG");
    if (!encoded || !WriteFileAtomicNative(QFile::encodeName(path).toStdString(), std::string_view(png.data(), size_t(png.size()))))
        ShowMessageBox(this, QStringLiteral("无法保存图片 ") + path, QCoreApplication::applicationName(), MsgIcon::Error);
}

bool FiguresWindow::ChoosePrinter(QPrinter& printer)
{
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
}

// The chart as shown, on one landscape page, as large as the page allows.
void FiguresWindow::onPrintClicked()
{
    QChartView* view = currentView();
    if (!view)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Set before the print dialog opens, so landscape is the starting choice there.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!ChoosePrinter(printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessageBox(this, QStringLiteral("无法打印"), QCoreApplication::applicationName(), MsgIcon::Error);
        return;
    }
    const QRect page = painter.viewport();
    QSize size = view->size();
    // Grows the view's size to fit the page with its proportions kept: 900 x 450 on a page of 6000
    // x 4000 becomes 6000 x 3000, placed at the page's upper left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    // The view draws itself through the printer's painter, so lines and text are not an enlarged
    // screen picture.
    view->render(&painter, QRectF(QPointF(page.x(), page.y()), size));
    painter.end();
}
