// The export of the viewer's results: every record that matches the last query's stored
// criteria (the sex boxes as they stand now), in archive order, into one workbook.
#pragma once

#include "control_excel_doc.h"
#include "record_query.h"

#include <string>

// Writes the workbook to the chosen GBK path. Before any query the sheet holds the title
// and headings only. The window shows a failure's message.
SheetSaveResult ExportResults(ResultSource& query, const std::string& gbkPath);
