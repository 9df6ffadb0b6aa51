// The record viewer window's dialog template: control ids, places in dialog units and
// the result list's columns.
#pragma once

#include "norlen/query_view.h"

constexpr int kViewerWidthDu = 524;
constexpr int kViewerHeightDu = 341;
// The dialog font: 9 pt Song.
constexpr int kViewerFontPoints = 9;

constexpr int kIdViewerQuery = 1;
constexpr int kIdViewerExit = 2;
constexpr int kIdViewerList = 1002;
constexpr int kIdViewerStartDate = 1004;
constexpr int kIdViewerEndDate = 1005;
constexpr int kIdViewerIdNumber = 1006;
constexpr int kIdViewerName = 1007;
constexpr int kIdViewerMale = 1008;
constexpr int kIdViewerFemale = 1009;
constexpr int kIdViewerPager = 1010;
constexpr int kIdViewerStartTime = 1011;
constexpr int kIdViewerEndTime = 1012;
constexpr int kIdViewerTotals = 1013;
constexpr int kIdViewerExport = 1015;
constexpr int kIdViewerTree = 1016;
constexpr int kIdViewerStation = 1017; // the shared store's station filter
constexpr int kIdViewerFlagged = 1018; // the shared store's filter of reads with a doubted time
constexpr int kIdViewerCardCheck = 1019; // the archive's filter of reads by the card checks they raised
constexpr int kIdViewerFigures = 1020; // 统计: the charts of the period's reads
constexpr int kIdViewerPageJump = 1021; // beside the pager: first and last page, the page's number

// The ID number box takes at most this many characters.
constexpr int kViewerIdMaxChars = 18;

struct ResultColumn {
    const char* heading; // UTF-8
    int width;           // pixels
};

constexpr ResultColumn kResultColumnTable[kResultColumns] = {
    {"验卡时间", 120}, {"姓名", 60},     {"性别", 36},     {"身份证号码", 120},
    {"民族", 60},      {"生日", 96},     {"签发机构", 70}, {"有效时间", 140},
    {"地址", 250},     {"最新地址", 150}, {"", 0},
    {"站点", 80},      {"时钟", 40},      {"证件类型", 150}, {"英文姓名", 180},
    {"国籍", 60},      {"", 0},           {"", 0},           {"", 0},
    {"", 0},           {"", 0},           {"", 0},
    {"核查", 90},
};
