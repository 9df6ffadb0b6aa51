// Sorting the viewer's result rows by a column: each column keeps its own direction,
// flipped at every click, and texts compare as GBK without regard to ASCII case.
#pragma once

#include "norlen/query_view.h"

#include <cstdint>
#include <vector>

class ResultSortState {
public:
    // Column 0 and every column's flag cleared, as before a query's walks.
    void Reset();

    // A click on the column: flips that column's flag and makes it the sort column.
    // Returns the new direction (true: ascending). A cleared flag sorts ascending on
    // its first click.
    bool Click(int column);

    // Clears one column's flag, so that its next click sorts ascending.
    void ClearFlag(int column) { m_bSortAscending[column] = false; }

    int Column() const { return m_nSortColumn; }

private:
    int16_t m_nSortColumn = 0;
    bool m_bSortAscending[kResultColumns] = {};
};

// Orders the rows by the texts of the column, ascending or descending; rows with equal
// texts keep their order.
void SortResultRows(std::vector<ResultRow>& rows, int column, bool ascending);
