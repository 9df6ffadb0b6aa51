// The export of the viewer's results: every record that matches the last query's stored
// criteria, in archive order, into one workbook; from a shared store with each read's
// station in a last column. Rows go into the workbook as the walk hands them over, so
// the export takes the same memory however many there are.
#pragma once

#include "norlen/control_excel_doc.h"
#include "norlen/record_query.h"

#include <filesystem>
#include <functional>
#include <optional>

// Told how many rows the sheet holds so far, every few hundred rows; false stops the
// export, and nothing is written under the chosen name.
using ExportProgress = std::function<bool(long long rows)>;
// How many rows go between two words to the progress.
constexpr long long kExportProgressRows = 256;

// Writes the workbook to the chosen path, exactly as the file dialog gave it. Before any
// query the sheet holds the title and headings only. The window shows a failure's message.
SheetSaveResult ExportResults(ResultSource& query, const std::filesystem::path& path,
                              const ExportProgress& progress = {});

// A walk that hands every match to the visit; false when it failed on the way or the
// visit stopped it.
using ExportWalk = std::function<bool(const ExportVisit& visit)>;

// The workbook of a walk's matches, with the station column or without, after a sheet
// that names who exported, when, from which criteria and why, when about is given;
// nullopt, and nothing written, when the walk failed, since a part of the matches is not
// the export. A stop by the progress is a result, cancelled.
std::optional<SheetSaveResult> ExportWalked(bool withStations, const ExportWalk& walk,
                                            const std::filesystem::path& path, const ExportProgress& progress = {},
                                            const std::optional<ExportAbout>& about = std::nullopt);
