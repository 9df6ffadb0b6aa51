// Result row to card detail record.
#include "norlen/detail_record.h"

#include "common/files/archive.h"
#include "platform/gbk.h"
#include "common/record/card_checks.h"
#include "common/record/country_names.h"
#include "common/files/archive_slots.h"

#include <string>

// The first eleven texts are placed by position, and DetailRecordFromRow reads 1 to 9 back by the
// same numbers, so the two orders must change together.
ResultRow ResultRowOf(const std::string& timeText, const IdentityRecord& record, const std::string& section,
                      std::string_view checks)
{
    ResultRow row = {timeText,       record.name,        record.sex,     record.idNumber,
                     record.nation,  record.birthDate,   record.issuer,  record.validPeriod,
                     record.address, record.latestAddress, section};
    // The kind and the nationality each take two columns, a text to show and the code. Only the
    // codes are read back into a record.
    row[kKindNameColumn] = CardKindName(record.cardKind);
    row[kEnglishNameColumn] = record.englishName;
    row[kNationalityColumn] = NationalityText(record.nationality);
    row[kNationalityCodeColumn] = record.nationality;
    // A null kind is replaced here because a string of one null character is not empty, so the
    // empty test in DetailRecordFromRow would not catch it.
    row[kKindColumn] = std::string(1, record.cardKind == '\0' ? kResidentKind : record.cardKind);
    row[kPassNumberColumn] = record.passNumber;
    row[kIssueCountColumn] = record.issueCount;
    row[kCardVersionColumn] = record.cardVersion;
    row[kIssuerCodeColumn] = record.issuerCode;
    row[kChecksColumn] = GbkFromUtf8(CardCheckShortNames(checks));
    return row;
}

IdentityRecord DetailRecordFromRow(const ResultRow& row, std::string_view gbkSavePath)
{
    // Starts zeroed, so a field that no column fills, or a photo path that is refused below, reads
    // as empty.
    IdentityRecord record{};
    CopyGbk(record.name, sizeof record.name, row[1]);
    CopyGbk(record.sex, sizeof record.sex, row[2]);
    CopyGbk(record.idNumber, sizeof record.idNumber, row[3]);
    CopyGbk(record.nation, sizeof record.nation, row[4]);
    CopyGbk(record.birthDate, sizeof record.birthDate, row[5]);
    CopyGbk(record.issuer, sizeof record.issuer, row[6]);
    CopyGbk(record.validPeriod, sizeof record.validPeriod, row[7]);
    CopyGbk(record.address, sizeof record.address, row[8]);
    CopyGbk(record.latestAddress, sizeof record.latestAddress, row[9]);
    // Only the first character counts; a row with no kind is taken as a resident's card.
    record.cardKind = row[kKindColumn].empty() ? kResidentKind : row[kKindColumn][0];
    CopyGbk(record.englishName, sizeof record.englishName, row[kEnglishNameColumn]);
    CopyGbk(record.nationality, sizeof record.nationality, row[kNationalityCodeColumn]);
    CopyGbk(record.passNumber, sizeof record.passNumber, row[kPassNumberColumn]);
    CopyGbk(record.issueCount, sizeof record.issueCount, row[kIssueCountColumn]);
    CopyGbk(record.cardVersion, sizeof record.cardVersion, row[kCardVersionColumn]);
    CopyGbk(record.issuerCode, sizeof record.issuerCode, row[kIssuerCodeColumn]);
    char section[16];
    CopyGbk(section, sizeof section, row[kSectionColumn]);

    // The path is built from the number and section as cut to their buffers, not from the row's
    // full texts.
    const std::string photo = ArchivePhotoPath(gbkSavePath, record.idNumber, section);
    // The strict comparison leaves room for the terminating null: a path exactly as long as the
    // field is refused. A path too long is left out whole, since a cut one would name another
    // file.
    if (photo.size() < sizeof record.photoPath)
        CopyGbk(record.photoPath, sizeof record.photoPath, photo);
    return record;
}
