// The viewer's 统计 view: the charts of the reads of the viewer's period and station, by
// day, week or month, one chart to a tab, each savable as a PNG picture or printed.
// Counts only. The figures come from a loader (the archive's walk, or the store's kept
// counts on the viewer's worker), which answers on the window's thread, perhaps later.
#pragma once

#include "common/record/read_figures.h"
#include "norlen/figure_charts.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QChartView;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTabWidget;

// The loader's answer: the figures, or the operator's words (UTF-8) for why there are none.
struct FiguresAnswer {
    std::optional<ReadFigures> figures;
    std::string failure;
};
using FiguresLoader = std::function<void(std::function<void(const FiguresAnswer&)> done)>;

class FiguresWindow : public QDialog {
    Q_OBJECT
public:
    // heading: the period and the station in words; load is asked once, at once.
    FiguresWindow(QWidget* parent, const QString& heading, const FiguresLoader& load);

    // The charts as shown, for tests.
    QTabWidget* tabs() const { return m_tabs; }

protected:
    // The save dialog of a picture (an empty path when cancelled), and the print dialog.
    virtual QString ChooseImagePath(const QString& suggested);
    virtual bool ChoosePrinter(QPrinter& printer);

private slots:
    void onGroupingChanged();
    void onSaveClicked();
    void onPrintClicked();

private:
    void showFigures(const FiguresAnswer& answer);
    void showCharts();
    QChartView* currentView() const;

    QLabel* m_staticStatus = nullptr;
    QComboBox* m_comboGrouping = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnPrint = nullptr;
    std::optional<ReadFigures> m_figures;
};
