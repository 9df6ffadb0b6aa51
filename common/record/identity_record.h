// The card holder's data as every program shows, prints and queries it, and the decoder
// of a card's 256-byte text block (UCS-2LE) into it, by the card layouts of card_layout.h.
#pragma once

#include "common/record/card_layout.h"

#include <cstdint>
#include <string>

constexpr int kBaseMessageSize = 256;

// Ten zero-terminated GBK buffers, copied by value.
struct IdentityRecord {
    char name[32];
    char sex[4];
    char nation[20];
    char birthDate[40];
    char address[72];
    char idNumber[40];
    char issuer[32];
    char validPeriod[40];
    char photoPath[256];
    char latestAddress[72];
    // The kind character of the card (kResidentKind, 'I', 'J', 'Y', ...); zero before any
    // decoding. The fields below are those of the other kinds, empty on a resident card.
    char cardKind;
    char englishName[124]; // up to 60 capital letters, trailing blanks removed
    char nationality[8];   // three-letter country code
    char passNumber[20];
    char issueCount[8];
    char cardVersion[8];
    char issuerCode[12];
};

// The GBK name of a nation code: 1-56 by the national table, 98 for citizens of foreign
// origin, "其他" for anything else.
const char* NationName(int code);

// Formats the 8-character date text (YYYYMMDD in GBK; at most 8 characters are read, a
// double-byte character counting once, fewer when the text ends sooner) into out (size
// bytes), cutting it into year, month and day between characters. Style 1:
// "YYYY年MM月DD日"; style 2: "长期" when the year part begins with 长期, else "YYYY.MM.DD";
// other styles leave out empty.
void FormatCardDate(char* out, int size, const char* date, int style);

// Fills the record from a 256-byte text block by its kind's layout. The fields a kind
// lacks stay empty. For a kind character no layout has, the record is empty but for
// cardKind and the answer is false; otherwise true.
bool DecodeBaseMessage(IdentityRecord& record, const uint8_t* message);
bool DecodeBaseMessageWith(IdentityRecord& record, const uint8_t* message, const CardLayoutTable& layouts);

// Parts of the decoded record straight from the text block, for walks that look at
// thousands of blocks and show few. Each answers what DecodeBaseMessage would give.
// The name alone, into 32 bytes.
void DecodeName(char* name, const uint8_t* message);
// The English name alone, into 124 bytes.
void DecodeEnglishName(char* name, const uint8_t* message);
// True when the name filter (blanks already removed) equals the decoded name, or the
// English name with its blanks removed, without regard to the case of Latin letters.
bool NameFilterMatches(const uint8_t* message, const char* filter);
// True when the block holds no card: for a resident card an empty name (only blanks
// there), for another known kind an empty name, English name and number. A block of an
// unknown kind holds something and answers false.
bool HoldsNoCard(const uint8_t* message);
enum class HolderSex { Unknown, Male, Female };
// Male for code "1", female for any other code, unknown when the kind has no sex field.
HolderSex SexOfHolder(const uint8_t* message);
// True when the decoded ID number equals number byte for byte (never for an unknown kind).
bool IdNumberIs(const uint8_t* message, const char* number);
// The decoded ID number (GBK); empty for an unknown kind.
std::string IdNumberOfMessage(const uint8_t* message);
// The same into 40 bytes; only the kind character and the number's bytes are read.
void DecodeIdNumber(char* number, const uint8_t* message);

// What a query compares of a block, with one look at its kind's layout: the name as
// DecodeName gives it, the English name with its blanks removed, the ID number, the sex
// and whether the block holds no card (HoldsNoCard); and what the figures count a read
// by: the kind character and the nationality, as DecodeBaseMessage gives them.
struct QueryFields {
    char name[sizeof IdentityRecord::name];
    char englishKey[sizeof IdentityRecord::englishName];
    char idNumber[sizeof IdentityRecord::idNumber];
    char nationality[sizeof IdentityRecord::nationality];
    char cardKind;
    HolderSex sex;
    bool holdsNoCard;
};
void DecodeQueryFields(QueryFields& fields, const uint8_t* message);

// Reads a stored text block and decodes it without trimming the name, address and
// issuer. Returns 0, or 1 when the file cannot be opened (the record is then untouched).
int LoadBaseMessageFile(IdentityRecord& record, const char* gbkPath);
