// A test fixture with a save folder, a viewer without widgets, the query engine on it and
// criteria that let every record of 2000 to 2030 through.
#pragma once

#include "archive_fixture.h"
#include "fake_query_view.h"
#include "norlen/record_query.h"
#include "common/record/settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

class ArchiveQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSavePath(m_dir.dir().c_str());
        SetMaxCount(100);
        m_criteria.start = SystemTime{2000, 1, 6, 1, 0, 0, 0, 0};
        m_criteria.end = SystemTime{2030, 12, 2, 31, 23, 59, 59, 0};
    }

    void Write(const ArchiveText& archive) { archive.WriteTo(m_dir.file("persons.txt")); }

    // Sections 1 to count filled with NumberedCard, counter at count.
    void WriteNumbered(int count)
    {
        ArchiveText archive(count);
        for (int n = 1; n <= count; ++n)
            archive.Card(n, NumberedCard(n));
        Write(archive);
    }

    TempDir m_dir;
    FakeQueryView m_view;
    RecordQuery m_query{m_view};
    QueryCriteria m_criteria;
};
