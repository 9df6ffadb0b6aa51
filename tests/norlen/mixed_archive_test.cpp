// Queries and index writes on one mixed archive (a wrapped ring, damaged slots, duplicate
// sections and keys, hand-edited spacing and line ends) give exactly what the files in
// mixed_archive/ hold: the rows, totals and pages of a set of queries, and the size and
// SHA-256 of the index after writing each of a set of slots. Those files were written by
// the earlier, slower readers and writer; any change to the archive code must keep them.
// MIXED_ARCHIVE_CAPTURE=1 writes them afresh instead of comparing.
#include "common/files/archive_index.h"
#include "query_fixture.h"

#include <QCryptographicHash>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const std::string kFixtureDir = std::string(TEST_SOURCE_DIR) + "/mixed_archive/";

bool Capturing() { return std::getenv("MIXED_ARCHIVE_CAPTURE") != nullptr; }

const char* const kNames[] = {"张三", "李 四", "王五", "赵六", "陈 小 明", "林晓"};

// The card of slot n: six holders in turn, reads of 2024 below the counter (90) and of
// 2023 above it, as a ring that has wrapped leaves them.
FixtureCard MixedCard(int n)
{
    FixtureCard card = NumberedCard(n);
    card.name = kNames[n % 6];
    card.male = n % 6 != 5 && n % 4 != 0;
    if (n % 7 == 0) // some holders are read more than once
        card.idNumber = "11010119900101123X";
    card.time.wYear = n <= 90 ? 2024 : 2023;
    card.time.wMonth = uint16_t(1 + n % 12);
    if (n == 27) // a hand-made month that gives a longer time key
        card.time.wMonth = 123;
    if (n % 9 == 0)
        card.latestAddress = "广州市天河区体育东路" + std::to_string(n) + "号";
    return card;
}

std::string InfoValue(const FixtureCard& card)
{
    const std::string block = CardBlock(card);
    return EncodeProfileStruct(block.data(), kBaseMessageSize);
}

std::string StampValue(const SystemTime& time) { return EncodeProfileStruct(&time, sizeof time); }

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The archive as a person and the ring may leave it: slots 1 to 130, counter 90.
std::string MixedArchiveText()
{
    std::string text = "\xEF\xBB\xBF[Summary]\r\ncounter=00111\r\n; written by the front desk\r\n\r\n";
    text += "[Summary]\r\ncounter = 00090\r\n\r\n";
    text += "[00000]\r\nInfo=" + InfoValue(MixedCard(7)) + "\r\n";
    for (int n = 1; n <= 130; ++n) {
        const FixtureCard card = MixedCard(n);
        std::string info = InfoValue(card);
        std::string stamp = StampValue(card.time);
        std::string header = "[" + ArchiveText::Slot(n) + "]";
        std::string eol = "\r\n";
        std::string infoLine = "Info=" + info;
        std::string stampLine = "TimeStamp=" + stamp;
        std::string extra;
        switch (n) {
        case 3: infoLine = "Info=" + Lower(info); break;                                  // lower-case hex
        case 5: infoLine = "  info \t=  \"" + info + "\"  "; break;                      // spacing, quotes
        case 8: stampLine = "TimeStamp=" + stamp.substr(2); break;                        // short time stamp
        case 11: stampLine.clear(); break;                                                // no time stamp
        case 12: header = " [ 00012 ] trailing"; break;
        case 14: eol = "\n"; break;                                                       // lone LF
        case 15: eol = "\r"; break;                                                       // lone CR
        case 17: extra = "Info=" + InfoValue(MixedCard(99)) + "\r\nbare line\r\n"; break; // second Info
        case 19: stampLine = "TIMESTAMP='" + stamp + "'"; break;
        case 21: extra = "Address=\"" + GbkFromUtf8("  引号里的地址 ") + "\"\r\n"; break;
        case 23: stampLine = "TimeStamp=" + stamp.substr(0, 32) + "00"; break;             // bad checksum
        case 26: header = "[00026"; break;                                                // no ']'
        case 124: infoLine = "Info=" + InfoValue([] { FixtureCard c; c.name = " "; return c; }()); break;
        case 125: infoLine = "Info=" + info.substr(0, 512) + "00"; break;                   // bad checksum
        default: break;
        }
        text += header + eol + infoLine + eol;
        if (!stampLine.empty())
            text += stampLine + eol;
        if (!card.latestAddress.empty())
            text += "Address=" + GbkFromUtf8(card.latestAddress) + eol;
        text += extra;
        if (n % 10 == 0)
            text += "\r\n; ring position " + std::to_string(n) + "\r\n";
        if (n == 40) // a duplicate of slot 10, never consulted
            text += "[00010]\r\nInfo=" + InfoValue(MixedCard(98)) + "\r\nAddress=ignored\r\n";
        if (n == 60)
            text += "[-0001]\r\nInfo=" + InfoValue(MixedCard(1)) + "\r\n";
    }
    return text;
}

std::string Hex(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

void CompareWithFixture(const std::string& name, const std::string& actual)
{
    const std::string path = kFixtureDir + name;
    if (Capturing()) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str());
}

class MixedArchive : public ArchiveQueryTest {
protected:
    void SetUp() override
    {
        ArchiveQueryTest::SetUp();
        SetMaxCount(120);
        std::ofstream(m_dir.file("persons.txt"), std::ios::binary) << MixedArchiveText();
    }

    void Note(const char* step, QueryOutcome outcome)
    {
        m_log << step << " outcome " << int(outcome);
        NoteRows();
    }
    void Note(const char* step, bool turned)
    {
        m_log << step << (turned ? " turned" : " stayed");
        NoteRows();
    }
    void NoteRows()
    {
        m_log << " total " << m_query.Total() << " page " << m_query.Page() << "/" << m_query.PageCount() << " ["
              << m_view.totals << "] pager " << m_view.pagerEnabled << "\n";
        for (const ResultRow& row : m_view.rows) {
            // The archive's columns; the station column is the shared store's.
            for (int c = 0; c <= kSectionColumn; ++c)
                m_log << Utf8FromGbk(row[c]) << "|";
            m_log << "\n";
        }
    }

    // The query, every page forwards, every page back, and the export's walk.
    void Walk(const char* what)
    {
        m_log << "== " << what << "\n";
        Note("query", m_query.RunQuery(m_criteria));
        while (m_query.Page() < m_query.PageCount())
            Note("next", m_query.ShowNextPage());
        Note("next at the end", m_query.ShowNextPage());
        while (m_query.Page() > 1)
            Note("previous", m_query.ShowPreviousPage());
        m_query.VisitExportMatches([this](const std::string& time, const IdentityRecord& record, const std::string&, bool) {
            m_log << "export " << time << " " << Utf8FromGbk(record.name) << " " << record.idNumber << " "
                  << Utf8FromGbk(record.latestAddress) << "\n";
            return true;
        });
    }

    std::ostringstream m_log;
};

} // namespace

TEST_F(MixedArchive, QueriesListWhatTheyAlwaysListed)
{
    Walk("everything");
    m_view.femaleChecked = false;
    Walk("men");
    m_view.femaleChecked = true;
    m_view.maleChecked = false;
    Walk("women");
    m_view.maleChecked = true;
    m_criteria.name = GbkFromUtf8("李 四");
    Walk("a name");
    m_criteria.name.clear();
    m_criteria.idNumber = "11010119900101123x";
    Walk("a number read many times");
    m_criteria.idNumber.clear();
    m_criteria.start = SystemTime{2023, 1, 0, 1, 0, 0, 0, 0};
    m_criteria.end = SystemTime{2023, 12, 0, 31, 23, 59, 59, 0};
    Walk("the reads of 2023");
    m_criteria.start = SystemTime{};
    Walk("up to 2023, unreadable time stamps included");
    m_criteria.start = m_criteria.end = MixedCard(33).time;
    Walk("one second");
    m_criteria.name = GbkFromUtf8("无此人");
    Walk("nobody");
    CompareWithFixture("queries.txt", m_log.str());
}

TEST_F(MixedArchive, WritingASlotChangesTheIndexAsItAlwaysDid)
{
    const std::string archive = MixedArchiveText();
    const std::string counterLine = "counter = 00090";
    std::string message(kBaseMessageSize, '\0');
    const std::string number = "44010619851203002X";
    for (size_t i = 0; i < number.size(); ++i)
        message[kIdNumberOffset + 2 * i] = number[i];
    const SystemTime time{2025, 6, 1, 2, 3, 4, 5, 6};
    struct Case {
        const char* counter;
        int maxCount;
    };
    const Case cases[] = {{"00090", 120}, {"00090", 90},  {"9", 100},     {"11", 100},      {"13", 100},
                          {"16", 100},    {"00130", 200}, {"00025", 100}, {"2147483648", 100}, {"00129", 130}};
    std::ostringstream log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        std::string text = archive;
        text.replace(text.find(counterLine), counterLine.size(), std::string("counter = ") + c.counter);
        const ArchiveIndexUpdate update =
            UpdateArchiveIndex(text, reinterpret_cast<const uint8_t*>(message.data()), c.maxCount, time);
        std::string written;
        for (const std::string_view piece : ArchiveIndexPieces(text, update))
            written += piece;
        log << "counter " << c.counter << " max " << c.maxCount << ": slot " << update.slot << " replaced "
            << update.oldNumber << ", " << written.size() << " bytes, sha256 " << Hex(written) << "\n";
    }
    CompareWithFixture("index_writes.txt", log.str());
}
