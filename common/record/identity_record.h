// The card holder's data as every program shows, prints and queries it, and the decoder
// of a card's 256-byte text block (UCS-2LE) into it.
#pragma once

#include <cstdint>

constexpr int kBaseMessageSize = 256;
constexpr int kIdNumberOffset = 122; // byte offset of the 18-character ID number
constexpr int kIdNumberChars = 18;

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
};

// The GBK name of a nation code: 1-56 by the national table, 98 for citizens of foreign
// origin, "其他" for anything else.
const char* NationName(int code);

// Formats the 8-character date text (YYYYMMDD; at most 8 bytes are read, fewer when the
// text ends sooner) into out (size bytes). Style 1:
// "YYYY年MM月DD日"; style 2: "长期" when the year part is 长期, else "YYYY.MM.DD";
// other styles leave out empty.
void FormatCardDate(char* out, int size, const char* date, int style);

// Fills the record from a 256-byte text block; always succeeds.
void DecodeBaseMessage(IdentityRecord& record, const uint8_t* message);

// Parts of the decoded record straight from the text block, for walks that look at
// thousands of blocks and show few. Each answers what DecodeBaseMessage would give.
// The name alone, into 32 bytes.
void DecodeName(char* name, const uint8_t* message);
// True when the decoded name is empty (the block holds only blanks there).
bool HasEmptyName(const uint8_t* message);
// True when the decoded sex is 男.
bool IsMaleHolder(const uint8_t* message);
// True when the decoded ID number equals number byte for byte.
bool IdNumberIs(const uint8_t* message, const char* number);

// Reads a stored text block and decodes it without trimming the name, address and
// issuer. Returns 0, or 1 when the file cannot be opened (the record is then untouched).
int LoadBaseMessageFile(IdentityRecord& record, const char* gbkPath);
