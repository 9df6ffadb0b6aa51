// A viewer window without widgets: records what the query shows and plays the sex boxes.
#pragma once

#include "platform/gbk.h"
#include "norlen/query_view.h"

#include <string>
#include <vector>

class FakeQueryView : public QueryView {
public:
    bool maleChecked = true;
    bool femaleChecked = true;
    std::vector<ResultRow> rows;           // GBK, as the list would hold them
    std::vector<std::string> messages;     // UTF-8
    std::string totals = "总计：0";        // UTF-8
    bool pagerEnabled = false;

    bool IsMaleChecked() const override { return maleChecked; }
    bool IsFemaleChecked() const override { return femaleChecked; }
    void ClearRows() override { rows.clear(); }
    void AppendRow(const ResultRow& row) override { rows.push_back(row); }
    void SetTotalsText(const std::string& gbkText) override { totals = Utf8FromGbk(gbkText); }
    void SetPagerEnabled(bool enabled) override { pagerEnabled = enabled; }
    void ShowInformation(const std::string& gbkText) override { messages.push_back(Utf8FromGbk(gbkText)); }

    // Column c of every row, as UTF-8.
    std::vector<std::string> Column(int c) const
    {
        std::vector<std::string> texts;
        for (const ResultRow& row : rows)
            texts.push_back(Utf8FromGbk(row[c]));
        return texts;
    }
};
