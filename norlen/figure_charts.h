// The charts of the viewer's 统计 view, built from the reads' figures: reads per day (or
// week, or month), by the hour of the day, per station, per card kind, the ten most
// frequent nationalities of foreigners' cards, and the blacklist hits and doubted times
// per day where the source records them. Chinese labels, counts only.
#pragma once

#include "common/record/read_figures.h"

#include <QChart>
#include <QString>

#include <memory>
#include <vector>

// The nationalities a chart shows, most first.
constexpr size_t kChartNationalities = 10;

struct FigureChart {
    QString name; // the tab's and the saved picture's name
    std::unique_ptr<QChart> chart;
};

std::vector<FigureChart> BuildFigureCharts(const ReadFigures& figures, FigureGrouping grouping);

// The words for a grouping: 按日, 按周, 按月.
QString GroupingName(FigureGrouping grouping);
