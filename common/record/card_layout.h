// Where each field of a card's 256-byte text block lies, per kind of card. The reader
// returns the same block for every card it reads; the character at byte 248 says which
// kind it is (blank for the resident card). Layouts change with new card versions, so
// they are data: a built-in table that a site's own "CardLayout.ini" in the station folder
// can override or extend. Every decoder and every walk that peeks at raw text asks here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kCardKindOffset = 248;
constexpr char kResidentKind = ' ';
// Where a resident card keeps its 18-character number; other kinds: see their layouts.
constexpr int kIdNumberOffset = 122;
constexpr int kIdNumberChars = 18;

// The fields a card may carry. Each is decoded the same way whatever its place.
enum class CardField {
    Name,        // Chinese name
    EnglishName, // capital Latin letters
    Sex,         // code "1" male, other codes female
    Nation,      // two-digit nation code
    Nationality, // three-letter country code
    BirthDate,   // YYYYMMDD
    Address,
    IdNumber,
    Issuer,
    IssuerCode,  // the issuing office as a code
    ValidFrom,   // YYYYMMDD
    ValidTo,     // YYYYMMDD or 长期
    PassNumber,
    IssueCount,
    CardVersion,
    Count
};
constexpr int kCardFieldCount = static_cast<int>(CardField::Count);

// Which face (headline and labels) a kind is drawn with.
enum class CardFace { Resident, Permit, Foreigner };

// Byte offset and byte length of a field in the block; length 0 when the kind lacks it.
struct FieldSpan {
    int offset = 0;
    int length = 0;
    bool present() const { return length > 0; }
    int chars() const { return length / 2; }
    bool operator==(const FieldSpan&) const = default;
};

struct CardLayout {
    char kind = kResidentKind;
    CardFace face = CardFace::Resident;
    std::string name; // GBK, what the kind is called in lists and exports
    std::array<FieldSpan, kCardFieldCount> fields{};

    const FieldSpan& operator[](CardField field) const { return fields[static_cast<size_t>(field)]; }
    FieldSpan& operator[](CardField field) { return fields[static_cast<size_t>(field)]; }
};

struct CardLayoutTable {
    std::vector<CardLayout> layouts;
    // The layout of a kind character, or null when no layout has it.
    const CardLayout* Find(char kind) const;
};

// The kind character of a block: kResidentKind for a blank or zero unit at byte 248, the
// character for another ASCII one, '?' for anything else (which no layout has).
char CardKindOf(const uint8_t* message);

// The layouts the suite knows without a file: resident card, residence permit (J),
// foreigner's permanent residence card of 2017 (I) and of 2023 (Y).
CardLayoutTable BuiltInCardLayouts();

// The base table with a layout file's sections applied. A section is named by its kind
// character ("blank" for the resident card); its keys are field names ("IdNumber") with
// "offset,length" in bytes, or an empty value for a field the kind lacks; "Name" of a
// kind's own list name is "KindName". A section for a new kind character needs "Face"
// (blank, I or J: whose face it is drawn with). A value that is wrong (not two even
// numbers inside the 256 bytes, over the kind character, an unknown key, the ID number
// taken away) is not used: the field keeps its span. A section whose fields would
// overlap, or a new kind without a face, is not used at all. Each such problem is added
// to problems, if given. A missing file leaves the base as it is.
struct CardLayoutProblem {
    std::string section, key, value; // UTF-8; key and value empty for the whole section
    std::string what;                // what was wrong and what was done, UTF-8
    // "[section] key=value: what".
    std::string Line() const;
};
CardLayoutTable ApplyCardLayoutFile(CardLayoutTable base, const char* gbkPath,
                                    std::vector<CardLayoutProblem>* problems = nullptr);

// The station folder's layouts: built in, with "CardLayout.ini" of the working directory
// applied, read once per process; its problems are written to standard error then, one
// line each with the file's path.
const CardLayoutTable& CardLayouts();
const std::vector<CardLayoutProblem>& CardLayoutProblems();

// The station's status line for the layout file's problems: "CardLayout.ini " and the
// first problem and, when there are more, how many in all (GBK); empty when there are none.
std::string CardLayoutProblemText();
bool IsCardLayoutProblemText(std::string_view gbkStatus);

// The layout of a block by the station folder's layouts, or null for an unknown kind.
const CardLayout* LayoutOfMessage(const uint8_t* message);

// The list name (GBK) of a kind character, or "?" + the character when no layout has it.
std::string CardKindName(char kind);
