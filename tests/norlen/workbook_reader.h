// A workbook as an independent reader sees it: python3 with openpyxl opens the file and
// reports merged ranges, rows, column widths and the asked cells' formats of the sheet it
// opens on as JSON, with the names of all sheets and the rows of the first.
// TEST_PYTHON names the interpreter.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

inline const char* const kReadWorkbook = R"(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def text(v):
    return v.isoformat(sep=' ') if hasattr(v, 'isoformat') else v
def cell(c):
    x = ws[c]
    return {'value': text(x.value), 'type': x.data_type, 'date': x.is_date, 'format': x.number_format,
            'h': x.alignment.horizontal or 'general', 'v': x.alignment.vertical or 'bottom',
            'border': [x.border.left.style, x.border.right.style, x.border.top.style, x.border.bottom.style]}
print(json.dumps({
    'merged': [str(r) for r in ws.merged_cells.ranges],
    'max_row': ws.max_row,
    'widths': [ws.column_dimensions[get_column_letter(c)].width for c in range(1, ws.max_column + 1)],
    'rows': [[text(v) for v in row] for row in ws.iter_rows(min_row=2, values_only=True)],
    'cells': {c: cell(c) for c in sys.argv[2:]},
    'sheets': wb.sheetnames,
    'first': [[text(v) for v in row] for row in wb.worksheets[0].iter_rows(values_only=True)],
}, ensure_ascii=False))
)";

inline QJsonObject ReadWorkbook(const std::string& path, const QStringList& cells = {})
{
    QProcess python;
    python.start(TEST_PYTHON, QStringList{"-c", kReadWorkbook, QString::fromStdString(path)} + cells);
    EXPECT_TRUE(python.waitForFinished(60000));
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

// The columns' widths, whole characters.
inline std::vector<int> Widths(const QJsonObject& book)
{
    std::vector<int> widths;
    for (const QJsonValue& width : book["widths"].toArray())
        widths.push_back(static_cast<int>(std::floor(width.toDouble())));
    return widths;
}
