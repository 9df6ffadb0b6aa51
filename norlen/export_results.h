// The export of the viewer's results: every record that matches the last query's stored
// criteria, in archive order, into one workbook; from a shared store with each read's
// station in a last column.
#pragma once

#include "norlen/control_excel_doc.h"
#include "norlen/record_query.h"

#include <filesystem>
#include <functional>
#include <optional>

// Writes the workbook to the chosen path, exactly as the file dialog gave it. Before any
// query the sheet holds the title and headings only. The window shows a failure's message.
SheetSaveResult ExportResults(ResultSource& query, const std::filesystem::path& path);

// A walk that hands every match to the visit; false when it failed on the way.
using ExportWalk = std::function<bool(const ExportVisit& visit)>;

// The workbook of a walk's matches, with the station column or without; nullopt, and
// nothing written, when the walk failed, since a part of the matches is not the export.
std::optional<SheetSaveResult> ExportWalked(bool withStations, const ExportWalk& walk,
                                            const std::filesystem::path& path);
