// Per-column sort directions and the row sort.
#include "norlen/result_sort.h"

#include "platform/gbk.h"

#include <algorithm>

// Keeps one direction flag per result column and orders rows in place by one column's texts, in
// the direction the caller passes.
void ResultSortState::Reset()
{
    m_nSortColumn = 0;
    std::fill(std::begin(m_bSortAscending), std::end(m_bSortAscending), false);
}

bool ResultSortState::Click(int column)
{
    m_nSortColumn = static_cast<int16_t>(column);
    m_bSortAscending[column] = !m_bSortAscending[column];
    return m_bSortAscending[column];
}

void SortResultRows(std::vector<ResultRow>& rows, int column, bool ascending)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const ResultRow& a, const ResultRow& b) {
        const int order = GbkCompareNoCase(a[column], b[column]);
        // Equal texts give false either way, so a descending sort also leaves them in their order.
        return ascending ? order < 0 : order > 0;
    });
}
