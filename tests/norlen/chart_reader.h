// What a chart of the 统计 view shows, read back from the chart itself: its bars by set
// and category (top to bottom for horizontal bars), its pie's slices, its title.
#pragma once

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPieSeries>
#include <QTabWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Set name -> (category, value) in the order the reader sees them.
using ChartBars = std::map<std::string, std::vector<std::pair<std::string, long long>>>;

inline ChartBars BarsOf(const QChart* chart)
{
    ChartBars bars;
    for (QAbstractSeries* series : chart->series()) {
        auto* barSeries = qobject_cast<QAbstractBarSeries*>(series);
        if (!barSeries)
            continue;
        const bool horizontal = series->type() == QAbstractSeries::SeriesTypeHorizontalBar;
        QStringList categories;
        for (QAbstractAxis* axis : series->attachedAxes())
            if (auto* category = qobject_cast<QBarCategoryAxis*>(axis))
                categories = category->categories();
        for (QBarSet* set : barSeries->barSets()) {
            std::vector<std::pair<std::string, long long>> values;
            for (int i = 0; i < set->count(); ++i)
                values.emplace_back(categories.value(i).toStdString(), static_cast<long long>((*set)[i]));
            if (horizontal)
                std::reverse(values.begin(), values.end());
            bars[set->label().toStdString()] = values;
        }
    }
    return bars;
}

// Slice label's first word (the kind's name) -> value.
inline std::map<std::string, long long> SlicesOf(const QChart* chart)
{
    std::map<std::string, long long> slices;
    for (QAbstractSeries* series : chart->series())
        if (auto* pie = qobject_cast<QPieSeries*>(series))
            for (QPieSlice* slice : pie->slices())
                slices[slice->label().section(' ', 0, 0).toStdString()] = static_cast<long long>(slice->value());
    return slices;
}

inline const QChart* ChartOfTab(const QTabWidget* tabs, int index)
{
    const auto* view = qobject_cast<const QChartView*>(tabs->widget(index));
    return view ? view->chart() : nullptr;
}
