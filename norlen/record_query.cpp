// The query engine: criteria, the counting pass, page fills and page turns over the kept
// columns of the archive's sections.
#include "norlen/record_query.h"

#include "common/files/archive.h"
#include "common/files/archive_scan.h"
#include "common/record/privacy_settings.h"
#include "common/record/record_mask.h"
#include "common/record/settings.h"
#include "norlen/archive_figures.h"
#include "norlen/column_match.h"
#include "norlen/detail_record.h"
#include "norlen/query_criteria.h"
#include "norlen/query_texts.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_lines.h"
#include "platform/profile_values.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

std::string LocateArchive(const char* gbkSavePath)
{
    std::string folder;
    const std::filesystem::path saveFolder = PathFromGbk(gbkSavePath);
    std::error_code ec;
    if (!saveFolder.empty() && std::filesystem::is_directory(saveFolder, ec) &&
        access(saveFolder.c_str(), X_OK) == 0) {
        // The folder's full name when GBK can hold it; otherwise the setting as it is,
        // which names the same folder, rather than a look-alike with "?" in it.
        const std::filesystem::path resolved = std::filesystem::canonical(saveFolder, ec);
        if (!ec)
            folder = GbkFromUtf8Exact(resolved.string()).value_or(gbkSavePath);
    }
    if (folder.empty())
        folder = CurrentDirGbk();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "persons.txt";
}

namespace {

// Rows read from the file at a time by the export.
constexpr size_t kExportBatch = 512;
// How often an operation reads the file again when it changed in place under it.
constexpr int kAttempts = 3;

// A read's record (latest address included, masked with mask) and time stamp from its
// section as read again: an unreadable card text or time stamp reads as zero, as the
// walks take them.
void DecodeSection(const ArchiveSection& section, bool mask, IdentityRecord& record, SystemTime& time)
{
    static const uint8_t kZeros[kBaseMessageSize] = {};
    DecodeBaseMessage(record, section.message ? section.message : kZeros);
    const std::string_view address = section.values.address ? StripProfileQuotes(*section.values.address) : "";
    CopyProfileValue(address, record.latestAddress, sizeof record.latestAddress);
    if (mask)
        MaskIdentityRecord(record);
    if (!section.values.timeStamp ||
        !DecodeProfileStructInto(StripProfileQuotes(*section.values.timeStamp), &time, sizeof time))
        time = SystemTime{};
}

// The words of the card checks the section's read raised.
std::string ChecksOf(const ArchiveSection& section)
{
    return section.values.checks ? std::string(StripProfileQuotes(*section.values.checks)) : std::string();
}

std::vector<uint32_t> RowsOf(const ArchiveColumns& columns, const std::vector<int>& shown)
{
    std::vector<uint32_t> rows;
    rows.reserve(shown.size());
    for (const int slot : shown)
        rows.push_back(static_cast<uint32_t>(columns.RowOfSlot(slot)));
    return rows;
}

} // namespace

std::pair<int, int> ArchiveReadYears(const char* gbkSavePath)
{
    const ArchiveScan archive = ArchiveScan::Load(LocateArchive(gbkSavePath).c_str());
    const int newest = static_cast<int>(archive.Counter());
    SystemTime newestTime{};
    if (newest < 1 || !archive.ReadTimeStamp(newest, newestTime))
        return {0, 0};
    SystemTime oldestTime{};
    if (!archive.ReadTimeStamp(newest + 1, oldestTime) && !archive.ReadTimeStamp(1, oldestTime))
        oldestTime = newestTime;
    return {std::min(oldestTime.wYear, newestTime.wYear), newestTime.wYear};
}

RecordQuery::RecordQuery(QueryView& view)
    : m_view(view), m_kept(ArchiveColumnSet::Query), m_bMask(LoadPrivacySettings(SettingsPath()).mask)
{
}

RecordQuery::~RecordQuery() = default;

QueryOutcome RecordQuery::RunQuery(const QueryCriteria& criteria)
{
    m_nTotal = 0;
    m_nPage = 1;
    m_nPageCount = 0;
    m_nPageFirst = 0;
    m_nPageLast = 0;
    m_nSexFilter = 0;
    m_view.SetPagerEnabled(true);
    m_view.ClearRows();

    // Nothing is left of a refused query: no totals above the empty list, and no archive for
    // an export to walk with half-stored criteria.
    const auto refused = [this] {
        m_view.SetTotalsText(std::string());
        m_view.SetPagerEnabled(false);
        m_archivePath.clear();
        return QueryOutcome::Rejected;
    };
    if (!StoreCriteria(criteria))
        return refused();

    m_archivePath = LocateArchive(GetSavePath());
    const ArchiveOperation operation{m_kept};
    for (int attempt = 1;; ++attempt) {
        const KeptArchive::Look look = m_kept.Refresh(m_archivePath, m_readProgress);
        if (look == KeptArchive::Look::Stopped)
            return refused();
        // An archive that is there but cannot be read is said so, not shown as empty.
        if (look == KeptArchive::Look::Failed) {
            m_view.ShowInformation(GbkFromUtf8("无法读取存档文件 persons.txt"));
            return refused();
        }
        if (m_kept.Counter() == 0) {
            m_view.ShowInformation(GbkFromUtf8("数据库中没有记录"));
            m_view.SetTotalsText(TotalsText(0, 1, 0));
            m_view.SetPagerEnabled(false);
            return QueryOutcome::EmptyArchive;
        }
        const ColumnMatch match = Match();
        m_nSexFilter = 0;
        m_nTotal = CountMatches(match, true);
        if (m_nTotal == 0) {
            m_view.SetTotalsText(TotalsText(0, 1, 0));
            m_view.SetPagerEnabled(false);
            return QueryOutcome::NoMatch;
        }
        // The count and page 1 come from the same look at the file.
        int ended = 0;
        const std::vector<int> page = ForwardPage(match, 1, ended);
        if (ShowSlots(page) || attempt == kAttempts) {
            m_nPageCount = PageCountFor(m_nTotal);
            if (m_nPageCount >= 2) {
                m_nPageFirst = 1;
                m_nPageLast = ended;
            }
            break;
        }
    }
    ShowTotals();
    m_view.SetPagerEnabled(m_nPageCount >= 2);
    return QueryOutcome::Results;
}

bool RecordQuery::Look()
{
    return m_kept.Refresh(m_archivePath, m_readProgress) != KeptArchive::Look::Stopped;
}

ColumnMatch RecordQuery::Match() const
{
    return ColumnMatch(m_kept.Columns(), m_szNameFilter, m_szIdFilter, m_szStartKey, m_szEndKey, m_cardCheck);
}

bool RecordQuery::StoreCriteria(const QueryCriteria& criteria)
{
    const CheckedCriteria checked = CheckQueryCriteria(criteria);
    std::memset(m_szNameFilter, 0, sizeof m_szNameFilter);
    std::memset(m_szIdFilter, 0, sizeof m_szIdFilter);
    CopyGbk(m_szNameFilter, sizeof m_szNameFilter, checked.name);
    CopyGbk(m_szIdFilter, sizeof m_szIdFilter, checked.idNumber);
    m_cardCheck = criteria.cardCheck;
    if (!checked.startKey.empty()) {
        CopyGbk(m_szStartKey, sizeof m_szStartKey, checked.startKey);
        CopyGbk(m_szEndKey, sizeof m_szEndKey, checked.endKey);
    }
    if (checked.message.empty())
        return true;
    m_view.ShowInformation(checked.message);
    return false;
}

bool RecordQuery::Matches(const ColumnMatch& match, int slot) const
{
    const long row = m_kept.Columns().RowOfSlot(slot);
    return match.NameAndNumberPass(static_cast<size_t>(row)) && match.OthersPass(static_cast<size_t>(row), m_nSexFilter);
}

// The walk from slot 1 to MaxCount that stops at the first empty section: rows 0 to
// limit - 1 are shown 1 to limit. A single checked sex box becomes the stored sex filter
// once a card passes the name and the number, as the boxes were asked at each such card.
int RecordQuery::CountMatches(const ColumnMatch& match, bool readSexBoxes)
{
    const ArchiveColumns& columns = m_kept.Columns();
    const size_t limit = columns.CountedRows(GetMaxCount());
    int boxes = 0;
    if (readSexBoxes) {
        const bool male = m_view.IsMaleChecked();
        const bool female = m_view.IsFemaleChecked();
        boxes = male && !female ? 1 : female && !male ? 2 : 0;
    }
    int count = 0;
    bool passed = false;
    const auto test = [&](size_t row) {
        if (!match.NameAndNumberPass(row))
            return;
        if (!passed && boxes != 0)
            m_nSexFilter = boxes;
        passed = true;
        if (match.OthersPass(row, m_nSexFilter))
            ++count;
    };
    if (const auto& candidates = match.Candidates()) {
        for (const uint32_t row : *candidates) {
            if (row >= limit)
                break;
            test(row);
        }
    } else {
        for (size_t row = 0; row < limit; ++row)
            test(row);
    }
    return count;
}

std::vector<int> RecordQuery::ForwardPage(const ColumnMatch& match, int from, int& last) const
{
    const ArchiveColumns& columns = m_kept.Columns();
    std::vector<int> shown;
    int n = from;
    // Up to the first empty slot every slot holds a card: only the candidates can match.
    if (const auto& candidates = match.Candidates(); candidates && n >= 1 && n < columns.FirstEmptySlot()) {
        const uint32_t end = static_cast<uint32_t>(columns.FirstEmptySlot() - 1);
        for (auto row = std::lower_bound(candidates->begin(), candidates->end(), static_cast<uint32_t>(n - 1));
             row != candidates->end() && *row < end; ++row) {
            if (Matches(match, static_cast<int>(*row) + 1)) {
                shown.push_back(static_cast<int>(*row) + 1);
                if (shown.size() == static_cast<size_t>(kRowsPerPage)) {
                    last = shown.back();
                    return shown;
                }
            }
        }
        n = columns.FirstEmptySlot();
    }
    for (; !columns.IsEmptySlot(n); ++n) {
        if (Matches(match, n)) {
            shown.push_back(n);
            if (shown.size() == static_cast<size_t>(kRowsPerPage))
                break;
        }
    }
    last = n;
    return shown;
}

// Walking down, an empty section uses a slot without giving a row; below section 1 every
// section is empty, so the walk ends at most 40 steps further down.
std::vector<int> RecordQuery::BackwardPage(const ColumnMatch& match, int before, int& first) const
{
    const ArchiveColumns& columns = m_kept.Columns();
    const auto& candidates = match.Candidates();
    std::vector<int> shown;
    int n = before;
    int used = 0;
    while (used < kRowsPerPage) {
        --n;
        if (candidates && n >= 1 && n < columns.FirstEmptySlot()) {
            // Slots 1 to n all hold cards: only candidates use a slot.
            auto row = std::upper_bound(candidates->begin(), candidates->end(), static_cast<uint32_t>(n - 1));
            while (used < kRowsPerPage && row != candidates->begin()) {
                --row;
                if (Matches(match, static_cast<int>(*row) + 1)) {
                    n = static_cast<int>(*row) + 1;
                    shown.push_back(n);
                    ++used;
                }
            }
            if (used < kRowsPerPage)
                n = 1;
            continue;
        }
        if (columns.IsEmptySlot(n)) {
            ++used;
        } else if (Matches(match, n)) {
            shown.push_back(n);
            ++used;
        }
    }
    first = n;
    return shown;
}

bool RecordQuery::ShowNextPage()
{
    if (m_nPage >= m_nPageCount)
        return false;
    const ArchiveOperation operation{m_kept};
    for (int attempt = 1; Look(); ++attempt) {
        int ended = 0;
        const std::vector<int> page = ForwardPage(Match(), m_nPageLast + 1, ended);
        if (!ShowSlots(page) && attempt < kAttempts)
            continue;
        ++m_nPage;
        m_nPageFirst = m_nPageLast + 1;
        // A walk that met an empty section ends on the section before it.
        m_nPageLast = m_kept.Columns().IsEmptySlot(ended) ? ended - 1 : ended;
        ShowTotals();
        return true;
    }
    return false;
}

bool RecordQuery::ShowPreviousPage()
{
    if (m_nPage <= 1)
        return false;
    const ArchiveOperation operation{m_kept};
    for (int attempt = 1; Look(); ++attempt) {
        int first = 0;
        const std::vector<int> page = BackwardPage(Match(), m_nPageFirst, first);
        if (!ShowSlots(page) && attempt < kAttempts)
            continue;
        --m_nPage;
        m_nPageLast = m_nPageFirst - 1;
        m_nPageFirst = first;
        ShowTotals();
        return true;
    }
    return false;
}

bool RecordQuery::ShowSlots(const std::vector<int>& shown)
{
    // The records first, the rows built only once every section has been read.
    struct Decoded {
        IdentityRecord record;
        SystemTime time;
        std::string checks;
    };
    std::unique_ptr<Decoded[]> decoded(new Decoded[shown.size()]);
    const bool read = m_kept.ReadRows(RowsOf(m_kept.Columns(), shown), [&](size_t i, const ArchiveSection& section) {
        DecodeSection(section, m_bMask, decoded[i].record, decoded[i].time);
        decoded[i].checks = ChecksOf(section);
    });
    if (!read)
        return false;
    m_view.ClearRows();
    for (size_t i = 0; i < shown.size(); ++i)
        m_view.AppendRow(
            ResultRowOf(TimeStampText(decoded[i].time), decoded[i].record, ArchiveSlotName(shown[i]), decoded[i].checks));
    return true;
}

bool RecordQuery::ShowPage(int page)
{
    if (page < 1 || page > m_nPageCount || page == m_nPage)
        return false;
    // Pages are cut in section order, each after the one before: a jump is the forward
    // turns from the start that lead there, each a look at the kept columns.
    m_nPage = 0;
    m_nPageLast = 0;
    while (m_nPage < page && ShowNextPage()) {
    }
    return m_nPage == page;
}

bool RecordQuery::VisitExportMatches(const ExportVisit& visit)
{
    if (m_archivePath.empty())
        return true;
    const ArchiveOperation operation{m_kept};
    if (!Look())
        return false;
    const ArchiveColumns& columns = m_kept.Columns();
    const ColumnMatch match = Match();
    // The sex filter the query stored, as page turns use it: boxes changed since then
    // change neither this export nor later pages.
    const int limit = static_cast<int>(columns.CountedRows(GetMaxCount()));
    std::vector<uint32_t> batch;
    std::vector<std::pair<std::string, IdentityRecord>> decoded;
    bool going = true;
    const auto flush = [&] {
        decoded.resize(batch.size());
        // Rows the export writes are not kept: they would only push out those shown.
        going = going && m_kept.ReadRows(
                             batch,
                             [&](size_t i, const ArchiveSection& section) {
                                 SystemTime time;
                                 DecodeSection(section, m_bMask, decoded[i].second, time);
                                 decoded[i].first = TimeStampText(time);
                             },
                             false);
        for (size_t i = 0; going && i < batch.size(); ++i)
            going = visit(decoded[i].first, decoded[i].second, std::string(), false);
        batch.clear();
        return going;
    };
    for (int slot = 1; slot <= limit && going; ++slot) {
        if (Matches(match, slot))
            batch.push_back(static_cast<uint32_t>(slot - 1));
        if (batch.size() == kExportBatch)
            flush();
    }
    return going && flush();
}

std::optional<ReadFigures> RecordQuery::Figures(Day first, Day last, const std::string& stationLabel)
{
    return ArchiveFigures(m_kept, LocateArchive(GetSavePath()), first, last, stationLabel);
}

void RecordQuery::ShowTotals()
{
    m_view.SetTotalsText(TotalsText(m_nTotal, m_nPage, m_nPageCount));
}
