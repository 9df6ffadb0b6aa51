// Writing profile files: exact bytes after each kind of write, in-place edits that keep
// untouched bytes, and a read-back through an independent CR LF INI reader.
#include "platform/profile.h"
#include "profile_file_helpers.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

// A file before and after a list of writes. The name also becomes the name of the generated test,
// so it must be unique and hold only letters, digits and underscores.
struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    // Applied in order. A write without a value deletes the key, and one without a key as well
    // deletes the whole section.
    std::vector<ProfileWrite> writes;
    std::string after;
};

// Lets the test framework print a failing case by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const WriteCase& c) { return out << c.name; }

class ProfileWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Turns an absent key or value into the null pointer by which the call recognizes a deletion. The
// pointer refers into the optional, so it is valid only while that stays alive and unchanged.
const char* OrNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

TEST_P(ProfileWriteTest, GivesExactBytes)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("out.ini");
    // Without starting text the file is not created at all, which is a different case from an
    // empty file.
    if (c.before)
        WriteBytes(path, *c.before);
    // Each write is a call of its own, so the later ones work on what the earlier ones left in the
    // file.
    for (const ProfileWrite& w : c.writes)
        EXPECT_TRUE(WritePrivateProfileString(w.section.c_str(), OrNull(w.key), OrNull(w.value), path.c_str()));
    // Comparing the whole file also catches changes to lines that no write was meant to touch.
    EXPECT_EQ(ReadBytes(path), c.after);

    // The same writes as one batch give the same file.
    TempDir batchDir;
    // A second folder lets the batch start from the same state, unaffected by the single writes
    // above.
    const std::string batchPath = batchDir.file("out.ini");
    if (c.before)
        WriteBytes(batchPath, *c.before);
    EXPECT_TRUE(WritePrivateProfileBatch(batchPath.c_str(), c.writes));
    EXPECT_EQ(ReadBytes(batchPath), c.after);
}

using W = ProfileWrite;
// Stands in the cases both for a missing file and for a missing key or value.
const std::nullopt_t none = std::nullopt;

// A replaced line keeps everything up to '=' and its line end, and takes the value as given,
// spaces included. A new key goes after the section's last key line, or after the header if there
// is none. Comment lines are not keys, so ";a" and then ";b" both land right after k=1 and end up
// in reverse order. Deleting a section removes its header, keys and bare lines but leaves comments
// and blank lines. Texts with a zero byte carry an explicit length, 17 and 22, or they would end
// at that zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"NewFile", none, {W{"s", "k", "v"}}, "[s]\r\nk=v\r\n"},
        WriteCase{"NewSectionsAppendWithoutBlankLine", none,
                  {W{"App1", "a", "1"}, W{"App2", "b", "2"}, W{"App1", "c", "3"}},
                  "[App1]\r\na=1\r\nc=3\r\n[App2]\r\nb=2\r\n"},
        WriteCase{"LineBreakBeforeNewSection", "[s]\r\nk=v", {W{"t", "x", "y"}}, "[s]\r\nk=v\r\n[t]\r\nx=y\r\n"},
        WriteCase{"ReplaceKeepsSpellingAndSpacing", "[Sec]\r\n  MyKey = old  \r\nz=1\r\n",
                  {W{"sec", "mykey", " new "}}, "[Sec]\r\n  MyKey = new \r\nz=1\r\n"},
        WriteCase{"ReplaceKeepsLfTerminator", "[s]\nk=v\nz=1\n", {W{"s", "k", "w"}}, "[s]\nk=w\nz=1\n"},
        WriteCase{"ReplaceLastLineAddsCrLf", "[s]\r\nk=v", {W{"s", "k", "w"}}, "[s]\r\nk=w\r\n"},
        WriteCase{"ReplaceFirstDuplicateOnly", "[s]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n", {W{"s", "k", "x"}},
                  "[s]\r\nk=x\r\nk=2\r\n[s]\r\nk=3\r\n"},
        WriteCase{"NewKeyAfterLastKeyLine", "[A]\r\nx=1\r\n;about B\r\n\r\n[B]\r\n", {W{"A", "z", "3"}},
                  "[A]\r\nx=1\r\nz=3\r\n;about B\r\n\r\n[B]\r\n"},
        WriteCase{"NewKeyAfterHeaderOfEmptySection", "[A]\r\n;note\r\n[B]\r\n", {W{"a", "z", "3"}},
                  "[A]\r\nz=3\r\n;note\r\n[B]\r\n"},
        WriteCase{"NewKeyAfterUnterminatedLast", "[A]\r\nx=1", {W{"A", "z", "3"}}, "[A]\r\nx=1\r\nz=3\r\n"},
        WriteCase{"NamesLoseSpaces", none, {W{"  s  ", "  k  ", "  v  "}}, "[s]\r\nk=  v  \r\n"},
        WriteCase{"EmptySectionName", none, {W{"", "k", "v"}}, "[]\r\nk=v\r\n"},
        WriteCase{"CommentKeysStack", "[s]\r\nk=1\r\n", {W{"s", ";a", "1"}, W{"s", ";b", "2"}},
                  "[s]\r\nk=1\r\n;b=2\r\n;a=1\r\n"},
        WriteCase{"DeleteKey", "[s]\r\nA=1\r\n;c=2\r\nb=2\r\n[t]\r\nb=3\r\n", {W{"S", "B", none}},
                  "[s]\r\nA=1\r\n;c=2\r\n[t]\r\nb=3\r\n"},
        WriteCase{"DeleteLastKeyKeepsHeader", "[s]\r\nk=1\r\n", {W{"s", "k", none}}, "[s]\r\n"},
        WriteCase{"DeleteMissingKeyChangesNothing", "[s]\r\nk=1\r\n", {W{"s", "x", none}, W{"t", "k", none}},
                  "[s]\r\nk=1\r\n"},
        WriteCase{"DeleteCommentIsImpossible", "[s]\r\n;k=1\r\n", {W{"s", ";k", none}}, "[s]\r\n;k=1\r\n"},
        WriteCase{"DeleteSectionKeepsComments", "[a]\r\nx=1\r\n[s]\r\nk=1\r\n;note\r\n\r\nbare\r\nj=2\r\n[t]\r\n",
                  {W{"S", none, none}}, "[a]\r\nx=1\r\n;note\r\n\r\n[t]\r\n"},
        WriteCase{"DeleteLastSection", "[a]\r\nx=1\r\n[s]\r\nk=1", {W{"s", none, none}}, "[a]\r\nx=1\r\n"},
        WriteCase{"DeleteFirstDuplicateSection", "[s]\r\nk=1\r\n[s]\r\nk=2\r\n", {W{"s", none, none}},
                  "[s]\r\nk=2\r\n"},
        WriteCase{"DeleteInMissingFileCreatesEmptyFile", none, {W{"s", "k", none}}, ""},
        WriteCase{"LinesBeforeFirstSectionStay", std::string("\0junk\r\nk=v\r\n[s]\r\n", 17), {W{"s", "k", "v"}},
                  std::string("\0junk\r\nk=v\r\n[s]\r\nk=v\r\n", 22)},
        WriteCase{"Utf8BomLineIsNoHeader", "\xEF\xBB\xBF[s]\r\nk=v\r\n", {W{"s", "k", "w"}},
                  "\xEF\xBB\xBF[s]\r\nk=v\r\n[s]\r\nk=w\r\n"},
        WriteCase{"LoneCrLinesEditInPlace", "[a]\rk=1\r[s]\rk=1\r[t]\rk=1", {W{"s", "k", "2"}, W{"s", "n", "3"}},
                  "[a]\rk=1\r[s]\rk=2\rn=3\r\n[t]\rk=1"},
        WriteCase{"GbkTrailBytesNeverFold", "[\xD6\x5D]\r\n\xB5\x41=1\r\n", {W{"\xD6\x5D", "\xB5\x61", "2"}},
                  "[\xD6\x5D]\r\n\xB5\x41=1\r\n\xB5\x61=2\r\n"},
        // A lead byte right before "=" ends the name: "=" is never a trail byte, so the
        // key is found and replaced instead of added again at every write.
        WriteCase{"LeadByteBeforeEqualsEndsTheName", "[s]\r\nk\xB5=1\r\n", {W{"s", "k\xB5", "2"}, W{"s", "k\xB5", "3"}},
                  "[s]\r\nk\xB5=3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the layer refuses, leaving the file as it was.
TEST(ProfileWriteRefusalTest, RefusedWritesLeaveFileAlone)
{
    TempDir dir;
    const std::string path = dir.file("r.ini");
    const std::string before = "[s]\r\nk=v\r\n";
    WriteBytes(path, before);
    // A section name is required for every kind of write, even when key and value are null too.
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, path.c_str()));
    // A line break in a name or value would inject lines (new keys or sections) into the file.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "x\r\n[evil]\r\nk=1", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("s", "k\n", "v", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("s\rx", "k", "v", path.c_str()));
    // The first write is valid but must not reach the file either: one refused entry refuses the
    // whole batch.
    EXPECT_FALSE(WritePrivateProfileBatch(path.c_str(), {W{"s", "a", "1"}, W{"s", "b", "2\n"}}));
    // One comparison after all the refusals is enough, since a change made by any of them would
    // still be there.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir.file("no/such/dir.ini").c_str()));
    // A missing folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
    EXPECT_TRUE(WritePrivateProfileBatch(dir.file("none.ini").c_str(), {}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.ini"))) << "an empty batch creates nothing";
}

TEST(ProfileStructWriteTest, EncodesUpperCaseHexWithChecksum)
{
    TempDir dir;
    const std::string path = dir.file("s.ini");
    const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
    // The last pair is the low byte of the sum: 01 + AB + FF = 1AB, which leaves AB.
    EXPECT_EQ(EncodeProfileStruct(bytes, 3), "01ABFFAB");
    // Seven bytes take in the literal's closing zero, hence the 00 pair. The letters add up to
    // 623, and 623 - 512 = 111, which is 6F.
    EXPECT_EQ(EncodeProfileStruct("abacus", 7), "616261637573006F");
    // With no bytes the sum is 0, so the text is the checksum alone and the null pointer need not
    // be read.
    EXPECT_EQ(EncodeProfileStruct(nullptr, 0), "00");
    ASSERT_TRUE(WritePrivateProfileStruct("s", "k", bytes, 3, path.c_str()));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=01ABFFAB\r\n");

    unsigned char back[256];
    unsigned char info[256];
    // The product wraps at 256, as in 37 * 7 = 259, which is stored as 3. Since 7 is odd, each
    // byte value occurs exactly once, so the round trip covers them all.
    for (int i = 0; i < 256; ++i)
        info[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(WritePrivateProfileStruct("00001", "Info", info, 256, path.c_str()));
    ASSERT_TRUE(GetPrivateProfileStruct("00001", "Info", back, 256, path.c_str()));
    EXPECT_EQ(0, std::memcmp(info, back, 256));
    // The size must match exactly: 256 bytes were stored as 514 digits, while 255 would need 512.
    // A smaller buffer does not get a shortened struct.
    EXPECT_FALSE(GetPrivateProfileStruct("00001", "Info", back, 255, path.c_str()));

    // After a write with null data the key can no longer be read as a struct, although it held a
    // valid one before.
    ASSERT_TRUE(WritePrivateProfileStruct("s", "k", nullptr, 3, path.c_str()));
    EXPECT_FALSE(GetPrivateProfileStruct("s", "k", back, 3, path.c_str()));
}

// A deliberately separate reader: the plain INI reading any CR LF tool would do
// (first section wins, first key wins, names compared in ASCII lower case).
std::map<std::string, std::map<std::string, std::string>> PlainIniRead(const std::string& bytes)
{
    // Keys and sections are stored in lower case and values untouched, so expected maps must use
    // lower-case names.
    std::map<std::string, std::map<std::string, std::string>> out;
    std::istringstream in(bytes);
    std::string line;
    std::string section;
    // Starts as true so that lines before the first header are ignored; there is no section yet to
    // put them in.
    bool skip = true;
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // getline splits at LF and removes it, which leaves the CR at the end of each line to be
    // checked and then taken off.
    while (std::getline(in, line)) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "every line ends with CR LF";
        line.pop_back();
        if (line.front() == '[') {
            // The count leaves out the opening bracket: in "[00001]" the closing one is at 6, so 5
            // characters are taken from position 1.
            section = lower(line.substr(1, line.find(']') - 1));
            // Has to come before the entry is made on the next line, or every section would look
            // like a repeat and be skipped.
            skip = out.count(section) > 0;
            // Makes an entry even if no key follows, so that an empty section left in the file
            // would show in the comparison.
            out[section];
        } else if (!skip) {
            const size_t eq = line.find('=');
            // try_emplace leaves an existing entry alone, so the first of two equal keys wins.
            // Only the first '=' divides the line; later ones belong to the value.
            out[section].try_emplace(lower(line.substr(0, eq)), line.substr(eq + 1));
        }
    }
    return out;
}

TEST(ProfileRoundTripTest, PlainReaderSeesWhatWeWrote)
{
    TempDir dir;
    const std::string path = dir.file("persons.txt");
    const std::string name = "\xD5\xC5\xC8\xFD"; // two GBK characters
    ASSERT_TRUE(WritePrivateProfileString("Count", "n", "2", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("00001", "Name", name.c_str(), path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("00002", "Name", "Li", path.c_str()));
    // Section 00001 is no longer the last one, so this key has to be inserted in the middle of the
    // file.
    ASSERT_TRUE(WritePrivateProfileString("00001", "Time", "2024", path.c_str()));
    // Spelled in the other case, this must replace n=2. A second section or key would be ignored
    // by the reader, and the old 2 would show.
    ASSERT_TRUE(WritePrivateProfileString("count", "N", "3", path.c_str()));
    // Removes the whole section, so 00002 must be absent from the map and not merely empty.
    ASSERT_TRUE(WritePrivateProfileString("00002", nullptr, nullptr, path.c_str()));

    const auto ini = PlainIniRead(ReadBytes(path));
    const std::map<std::string, std::map<std::string, std::string>> expected = {
        {"count", {{"n", "3"}}}, {"00001", {{"name", name}, {"time", "2024"}}}};
    EXPECT_EQ(ini, expected);
}

// A Vossa.ini as a Windows editor saves it: GBK, CR LF, blank lines and odd spacing.
TEST(ProfileWindowsFileTest, OpensUnchangedAndKeepsUntouchedLines)
{
    TempDir dir;
    const std::string path = dir.file("Vossa.ini");
    // The spacing differs from line to line on purpose: spaces around one '=', tabs around
    // another, and a space at a line's end.
    const std::string original =
        "; \xC9\xE8\xD6\xC3\r\n"              // a GBK comment
        "[Vossa]\r\n"
        "Port = 1001 \r\n"
        "SavePath=D:\\\xD5\xD5\xC6\xAC\\\r\n" // a GBK folder name
        "\r\n"
        "Delay\t=\t500\r\n"
        "[Other]\r\n"
        "Name=\xB2\xE2\xCA\xD4\r\n";
    WriteBytes(path, original);

    char buffer[64];
    EXPECT_EQ(GetPrivateProfileInt("vossa", "port", 0, path.c_str()), 1001u);
    // The stored name is followed by a tab, which must not count as part of the key, and the tab
    // before 500 must not stop the number.
    EXPECT_EQ(GetPrivateProfileInt("VOSSA", "DELAY", 0, path.c_str()), 500u);
    GetPrivateProfileString("Vossa", "SavePath", "", buffer, sizeof buffer, path.c_str());
    // The value ends in a backslash, which is plain text here and neither escapes nor joins lines.
    EXPECT_STREQ(buffer, "D:\\\xD5\xD5\xC6\xAC\\");
    EXPECT_EQ(ReadBytes(path), original) << "reading never writes";

    ASSERT_TRUE(WritePrivateProfileString("Vossa", "Delay", "300", path.c_str()));
    std::string expected = original;
    // The search text is the tab after '=' plus the old number, four bytes in all. The tab before
    // '=' is kept, giving "Delay", a tab and "=300".
    expected.replace(expected.find("\t500"), 4, "300"); // the bytes up to '=' stay, the value is as given
    EXPECT_EQ(ReadBytes(path), expected);

    // Writing the same value again must give the same bytes, so repeated saves do not make the
    // file grow or drift.
    ASSERT_TRUE(WritePrivateProfileString("Vossa", "Delay", "300", path.c_str()));
    EXPECT_EQ(ReadBytes(path), expected);
}

} // namespace
