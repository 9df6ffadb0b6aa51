// Result row to card detail record.
#include "detail_record.h"

#include "archive.h"
#include "gbk.h"

#include <string>

IdentityRecord DetailRecordFromRow(const ResultRow& row, std::string_view gbkSavePath)
{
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
    char section[16];
    CopyGbk(section, sizeof section, row[10]);

    const std::string photo = ArchivePhotoPath(gbkSavePath, record.idNumber, section);
    if (photo.size() < sizeof record.photoPath)
        CopyGbk(record.photoPath, sizeof record.photoPath, photo);
    return record;
}
