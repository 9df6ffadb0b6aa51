// Bars, horizontal bars and a pie from the figures, in the view's fonts.
#include "norlen/figure_charts.h"

#include "common/record/card_layout.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QHorizontalBarSeries>
#include <QPieSeries>
#include <QValueAxis>

#include <algorithm>

namespace {

// One labelled count of a chart with a single series. The order in the vector is the order shown:
// left to right, or top to bottom when the bars are horizontal.
struct Bar {
    QString label;
    long long count;
};

QFont ChartFont(int points, bool bold = false)
{
    QFont font(QStringLiteral("黑体"), points);
    font.setBold(bold);
    return font;
}

// A chart with its title, the text below it when there is nothing to draw.
std::unique_ptr<QChart> TitledChart(const QString& title, bool empty, const QString& emptyText = QString())
{
    auto chart = std::make_unique<QChart>();
    // An empty chart says so in its title, as in 各站点读卡（无记录）, since the plot itself would not
    // explain why no bar stands in it.
    chart->setTitle(empty ? title + QStringLiteral("（") + (emptyText.isEmpty() ? QStringLiteral("无记录") : emptyText) +
                                QStringLiteral("）")
                          : title);
    chart->setTitleFont(ChartFont(12, true));
    chart->legend()->setFont(ChartFont(9));
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// The axis is made without an owner; the chart takes it over in addAxis. With most 0 the range is
// still 0 to 1, never of zero length.
QValueAxis* CountAxis(long long most)
{
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setLabelsFont(ChartFont(9));
    // Room above the highest bar for its count.
    axis->setRange(0, double(most + std::max(most / 10, 1LL)));
    // This may move the maximum and the tick count, so the maximum is read again below. With the
    // %d format, ticks at fractions would print the same number twice; a maximum of 4 gets 5
    // ticks, 0 to 4.
    axis->applyNiceNumbers();
    // Whole numbers only: a short range gets a tick per unit.
    if (axis->max() < 5)
        axis->setTickCount(int(axis->max()) + 1);
    return axis;
}

QBarCategoryAxis* CategoryAxis(const QStringList& labels)
{
    auto* axis = new QBarCategoryAxis;
    // The axis does not take a category twice, so the labels must differ: after a repeated one the
    // bars would no longer stand at their own labels.
    axis->append(labels);
    // Upright labels while they fit beside each other at the window's width.
    qsizetype longest = 0;
    for (const QString& label : labels)
        longest = std::max(longest, label.size());
    // The 24 hour labels, at most three characters long, stay upright; the 31 days of a month are
    // turned. From 13 to 24 labels the longest decides: six characters turn them, five do not.
    const bool crowded = labels.size() > 24 || (labels.size() > 12 && longest > 5);
    axis->setLabelsFont(ChartFont(crowded ? 8 : 9));
    if (crowded)
        axis->setLabelsAngle(-90);
    return axis;
}

// Bars for one or more series over the same labels; horizontal bars run from the top.
std::unique_ptr<QChart> BarChart(const QString& title, const QStringList& labels,
                                 const std::vector<std::pair<QString, std::vector<long long>>>& sets, bool horizontal,
                                 const QString& emptyText = QString())
{
    // The highest count over all the series sets the one scale they share. It is also the test for
    // an empty chart: 0 means that there are no values or that all of them are 0.
    long long most = 0;
    for (const auto& [name, values] : sets)
        for (const long long v : values)
            most = std::max(most, v);
    auto chart = TitledChart(title, most == 0, emptyText);
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // A category axis on the left runs upwards from the bottom, so horizontal bars need labels and
    // values reversed together. Given A 5, B 3, C 1, the axis gets C, B, A and the set 1, 3, 5,
    // which puts A at the top.
    QStringList shownLabels = labels;
    if (horizontal)
        std::reverse(shownLabels.begin(), shownLabels.end());
    for (const auto& [name, values] : sets) {
        // The series takes over each set, and the chart takes over the series.
        auto* set = new QBarSet(name);
        for (size_t i = 0; i < values.size(); ++i)
            set->append(double(values[horizontal ? values.size() - 1 - i : i]));
        set->setLabelFont(ChartFont(8));
        set->setLabelColor(QColor(40, 40, 40));
        series->append(set);
    }
    // Counts are written at the bars for up to 31 labels, so a full month of days still has them.
    series->setLabelsVisible(labels.size() <= 31);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // The series and both axes must belong to the chart before attachAxis can join them, hence the
    // order from here on.
    chart->addSeries(series);
    QAbstractAxis* counts = CountAxis(most);
    QAbstractAxis* categories = CategoryAxis(shownLabels);
    chart->addAxis(horizontal ? counts : categories, Qt::AlignBottom);
    chart->addAxis(horizontal ? categories : counts, Qt::AlignLeft);
    series->attachAxis(counts);
    series->attachAxis(categories);
    // One series is already named by the title; two or more need the legend to tell their colours
    // apart.
    chart->legend()->setVisible(sets.size() > 1);
    return chart;
}

// Splits the bars into the parallel lists that BarChart takes. The series name given there stays
// unseen, because the legend is hidden for a single series.
std::unique_ptr<QChart> SingleBars(const QString& title, const std::vector<Bar>& bars, bool horizontal,
                                   const QString& emptyText = QString())
{
    QStringList labels;
    std::vector<long long> values;
    for (const Bar& bar : bars) {
        labels << bar.label;
        values.push_back(bar.count);
    }
    return BarChart(title, labels, {{QStringLiteral("读卡数"), values}}, horizontal, emptyText);
}

// The bars keep the order in which LargestCounts hands them over; nothing is sorted again here.
std::vector<Bar> LargestBars(const std::map<std::string, long long>& counts, size_t most)
{
    std::vector<Bar> bars;
    for (const auto& [item, count] : LargestCounts(counts, most))
        bars.push_back({QString::fromStdString(item), count});
    return bars;
}

std::unique_ptr<QChart> KindsPie(const ReadFigures& figures)
{
    const long long total = figures.Total();
    auto chart = TitledChart(QStringLiteral("证件类型"), total == 0);
    auto* pie = new QPieSeries;
    std::vector<std::pair<long long, char>> kinds;
    for (const auto& [kind, count] : figures.kinds)
        kinds.emplace_back(count, kind);
    // Largest slice first. The stable sort leaves kinds with equal counts in the order the figures
    // listed them.
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, kind] : kinds) {
        QPieSlice* slice = pie->append(QStringFromGbk(CardKindName(kind)), double(count));
        // Replaces the plain name given to append with name, count and share to one decimal: 3
        // reads of 8 give 37.5%.
        slice->setLabel(QStringLiteral("%1 %2（%3%）")
                            .arg(QStringFromGbk(CardKindName(kind)))
                            .arg(count)
                            .arg(100.0 * double(count) / double(total), 0, 'f', 1));
        slice->setLabelFont(ChartFont(9));
        slice->setLabelVisible(true);
    }
    // A pie smaller than the plot area leaves room for the labels outside the slices.
    pie->setPieSize(0.6);
    chart->addSeries(pie);
    chart->legend()->setVisible(false);
    return chart;
}

} // namespace

QString GroupingName(FigureGrouping grouping)
{
    switch (grouping) {
    case FigureGrouping::Day:
        return QStringLiteral("按日");
    case FigureGrouping::Week:
        return QStringLiteral("按周");
    case FigureGrouping::Month:
        return QStringLiteral("按月");
    }
    // Reached only by a value that is none of the cases above.
    return QString();
}

// Returns six charts in the same order for each grouping, which lets the window keep the chosen
// tab by its index when it rebuilds them. Only the first and the last chart depend on the
// grouping; the others count the whole period.
std::vector<FigureChart> BuildFigureCharts(const ReadFigures& figures, FigureGrouping grouping)
{
    const std::vector<FigureBucket> buckets = GroupDays(figures, grouping);
    const QString per = grouping == FigureGrouping::Day    ? QStringLiteral("每日")
                        : grouping == FigureGrouping::Week ? QStringLiteral("每周")
                                                           : QStringLiteral("每月");
    QStringList labels;
    // These run parallel to the labels: index i is the same bucket in all four.
    std::vector<long long> reads, hits, doubted;
    for (const FigureBucket& bucket : buckets) {
        labels << QString::fromStdString(bucket.label);
        reads.push_back(bucket.counts.reads);
        hits.push_back(bucket.counts.hits);
        doubted.push_back(bucket.counts.doubted);
    }
    // All 24 hours get a bar, also those without reads, so the axis is the same for any period.
    std::vector<Bar> hours;
    for (int hour = 0; hour < 24; ++hour)
        hours.push_back({QStringLiteral("%1时").arg(hour), figures.hours[size_t(hour)]});

    std::vector<FigureChart> charts;
    charts.push_back({per + QStringLiteral("读卡"),
                      BarChart(per + QStringLiteral("读卡"), labels, {{QStringLiteral("读卡数"), reads}}, false)});
    charts.push_back({QStringLiteral("时段"), SingleBars(QStringLiteral("各时段读卡"), hours, false)});
    charts.push_back({QStringLiteral("站点"), SingleBars(QStringLiteral("各站点读卡"), LargestBars(figures.stations, 0), true)});
    charts.push_back({QStringLiteral("证件类型"), KindsPie(figures)});
    charts.push_back({QStringLiteral("国籍"),
                      SingleBars(QStringLiteral("外国人证件国籍（前十）"), LargestBars(figures.nationalities, kChartNationalities),
                                 true, QStringLiteral("无外国人证件"))});
    // A source that does not record hits and clocks gets a chart with a title only, so that "not
    // recorded" is not taken for "none found".
    const QString hitsTitle = per + QStringLiteral("黑名单命中与时钟异常");
    charts.push_back({QStringLiteral("黑名单与时钟"),
                      figures.hitsAndClocks
                          ? BarChart(hitsTitle, labels,
                                     {{QStringLiteral("黑名单命中"), hits}, {QStringLiteral("时钟异常"), doubted}}, false,
                                     QStringLiteral("无命中，无时钟异常"))
                          : TitledChart(hitsTitle, true, QStringLiteral("本机档案不记录"))});
    return charts;
}
