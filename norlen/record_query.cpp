// The query engine: criteria, the counting pass, page fills and page turns over the
// archive's sections, each walk on one read of the file.
#include "norlen/record_query.h"

#include "common/record/privacy_settings.h"
#include "common/record/record_mask.h"
#include "norlen/detail_record.h"

#include "common/files/archive_scan.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "norlen/query_criteria.h"
#include "norlen/query_texts.h"
#include "common/record/settings.h"
#include "common/record/card_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

RecordQuery::RecordQuery(QueryView& view) : m_view(view), m_bMask(LoadPrivacySettings(SettingsPath()).mask) {}

QueryOutcome RecordQuery::RunQuery(const QueryCriteria& criteria)
{
    m_nTotal = 0;
    m_nPage = 1;
    m_nPageCount = 0;
    m_nCursor = 0;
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
    // One read serves the counter, the counting pass and the first page, so the count
    // and page 1 describe the same state of the file. An archive that is there but cannot
    // be read is said so, not shown as empty.
    FileContents contents = ReadWholeFile(m_archivePath);
    if (contents.state == FileContents::State::Failed) {
        m_view.ShowInformation(GbkFromUtf8("无法读取存档文件 persons.txt"));
        return refused();
    }
    const ArchiveScan archive(std::move(contents.bytes));
    if (archive.Counter() == 0) {
        m_view.ShowInformation(GbkFromUtf8("数据库中没有记录"));
        m_view.SetTotalsText(TotalsText(0, 1, 0));
        m_view.SetPagerEnabled(false);
        return QueryOutcome::EmptyArchive;
    }

    m_nTotal = CountMatches(archive);
    if (m_nTotal == 0) {
        m_view.SetTotalsText(TotalsText(0, 1, 0));
        m_view.SetPagerEnabled(false);
        return QueryOutcome::NoMatch;
    }
    m_nPageCount = PageCountFor(m_nTotal);
    FillFirstPage(archive);
    if (m_nPageCount >= 2) {
        m_nPageFirst = 1;
        m_nPageLast = m_nCursor;
    }
    ShowTotals();
    m_view.SetPagerEnabled(m_nPageCount >= 2);
    return QueryOutcome::Results;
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

int RecordQuery::CountMatches(const ArchiveScan& archive)
{
    int count = 0;
    const int maxCount = GetMaxCount();
    for (int n = 1; n <= maxCount; ++n) {
        if (!ReadArchiveSection(archive, n))
            break;
        if (MatchesCriteria(archive, true))
            ++count;
    }
    return count;
}

void RecordQuery::FillFirstPage(const ArchiveScan& archive)
{
    // Bounded by the first empty section and the 40 rows only, not by MaxCount.
    m_nCursor = 0;
    m_nRowsOnPage = 0;
    while (m_nRowsOnPage < kRowsPerPage) {
        ++m_nCursor;
        if (!ReadArchiveSection(archive, m_nCursor))
            break;
        if (MatchesCriteria(archive, true))
            AppendCurrentRow(archive);
    }
}

bool RecordQuery::ShowNextPage()
{
    if (m_nPage >= m_nPageCount)
        return false;
    const ArchiveScan archive = ArchiveScan::Load(m_archivePath.c_str());
    ++m_nPage;
    m_view.ClearRows();
    m_nRowsOnPage = 0;
    m_nPageFirst = m_nPageLast + 1;
    m_nCursor = m_nPageLast;
    while (m_nRowsOnPage < kRowsPerPage) {
        ++m_nCursor;
        if (!ReadArchiveSection(archive, m_nCursor)) {
            --m_nCursor;
            break;
        }
        if (MatchesCriteria(archive, false))
            AppendCurrentRow(archive);
    }
    m_nPageLast = m_nCursor;
    ShowTotals();
    return true;
}

bool RecordQuery::ShowPreviousPage()
{
    if (m_nPage <= 1)
        return false;
    const ArchiveScan archive = ArchiveScan::Load(m_archivePath.c_str());
    --m_nPage;
    m_view.ClearRows();
    m_nRowsOnPage = 0;
    m_nPageLast = m_nPageFirst - 1;
    m_nCursor = m_nPageFirst;
    // Walking down, an empty section uses a slot without giving a row; below section 1
    // every section is empty, so the walk ends at most 40 steps further down.
    int slotsUsed = 0;
    while (slotsUsed < kRowsPerPage) {
        --m_nCursor;
        if (!ReadArchiveSection(archive, m_nCursor)) {
            ++slotsUsed;
        } else if (MatchesCriteria(archive, false)) {
            AppendCurrentRow(archive);
            ++slotsUsed;
        }
    }
    m_nPageFirst = m_nCursor;
    ShowTotals();
    return true;
}

bool RecordQuery::ShowPage(int page)
{
    if (page < 1 || page > m_nPageCount || page == m_nPage)
        return false;
    if (page == m_nPage + 1)
        return ShowNextPage();
    if (page == m_nPage - 1)
        return ShowPreviousPage();
    // Pages are cut in section order: the matches of the pages before are passed over,
    // and the page starts after the last of them, as a turn forward would start it.
    const ArchiveScan archive = ArchiveScan::Load(m_archivePath.c_str());
    m_nPage = page;
    m_view.ClearRows();
    m_nRowsOnPage = 0;
    m_nPageFirst = 1;
    int before = (page - 1) * kRowsPerPage;
    m_nCursor = 0;
    while (m_nRowsOnPage < kRowsPerPage) {
        ++m_nCursor;
        if (!ReadArchiveSection(archive, m_nCursor)) {
            --m_nCursor;
            break;
        }
        if (!MatchesCriteria(archive, false))
            continue;
        if (before > 0) {
            --before;
            m_nPageFirst = m_nCursor + 1;
        } else {
            AppendCurrentRow(archive);
        }
    }
    m_nPageLast = m_nCursor;
    ShowTotals();
    return true;
}

void RecordQuery::VisitExportMatches(const ExportVisit& visit)
{
    if (m_archivePath.empty())
        return;
    const ArchiveScan archive = ArchiveScan::Load(m_archivePath.c_str());
    const int maxCount = GetMaxCount();
    for (int n = 1; n <= maxCount; ++n) {
        if (!ReadArchiveSection(archive, n))
            break;
        // The sex filter the query stored, as page turns use it: boxes changed since
        // then change neither this export nor later pages.
        if (MatchesCriteria(archive, false)) {
            DecodeCurrentRecord(archive);
            visit(TimeStampText(m_timeStamp), m_record, std::string(), false);
        }
    }
}

bool RecordQuery::ReadArchiveSection(const ArchiveScan& archive, int n)
{
    m_nSection = n;
    // A missing or damaged value leaves the block zero: it decodes to an empty name.
    if (!archive.ReadInfo(n, m_baseMessage))
        std::memset(m_baseMessage, 0, sizeof m_baseMessage);
    return !HoldsNoCard(m_baseMessage);
}

bool RecordQuery::MatchesCriteria(const ArchiveScan& archive, bool readSexBoxes)
{
    if (m_szNameFilter[0] != '\0' && !NameFilterMatches(m_baseMessage, m_szNameFilter))
        return false;
    if (m_szIdFilter[0] != '\0' && !IdNumberIs(m_baseMessage, m_szIdFilter))
        return false;

    if (readSexBoxes) {
        const bool maleBox = m_view.IsMaleChecked();
        const bool femaleBox = m_view.IsFemaleChecked();
        if (maleBox && !femaleBox)
            m_nSexFilter = 1;
        else if (femaleBox && !maleBox)
            m_nSexFilter = 2;
    }
    if (m_nSexFilter == 1 && SexOfHolder(m_baseMessage) != HolderSex::Male)
        return false;
    if (m_nSexFilter == 2 && SexOfHolder(m_baseMessage) != HolderSex::Female)
        return false;

    if (!m_cardCheck.empty()) {
        const std::vector<CardCheck> raised = CardChecksOfWords(archive.ReadChecks(m_nSection));
        const std::vector<CardCheck> wanted = CardChecksOfWords(m_cardCheck);
        if (raised.empty() || (!wanted.empty() && std::find(raised.begin(), raised.end(), wanted[0]) == raised.end()))
            return false;
    }

    // A section without a readable time stamp counts as time zero rather than keeping the
    // time of the section visited before it.
    if (!archive.ReadTimeStamp(m_nSection, m_timeStamp))
        m_timeStamp = SystemTime{};
    return TimeKeyWithin(m_timeStamp, m_szStartKey, m_szEndKey);
}

void RecordQuery::DecodeCurrentRecord(const ArchiveScan& archive)
{
    // A text no layout reads leaves the record empty but for its kind: the row still shows
    // that the slot holds a read.
    DecodeBaseMessage(m_record, m_baseMessage);
    archive.ReadAddress(m_nSection, m_record.latestAddress, sizeof m_record.latestAddress);
    if (m_bMask)
        MaskIdentityRecord(m_record);
    std::snprintf(m_szSection, sizeof m_szSection, "%05d", m_nSection);
}

void RecordQuery::AppendCurrentRow(const ArchiveScan& archive)
{
    DecodeCurrentRecord(archive);
    m_view.AppendRow(ResultRowOf(TimeStampText(m_timeStamp), m_record, m_szSection, archive.ReadChecks(m_nSection)));
    ++m_nRowsOnPage;
}

void RecordQuery::ShowTotals()
{
    m_view.SetTotalsText(TotalsText(m_nTotal, m_nPage, m_nPageCount));
}
