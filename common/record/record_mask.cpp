// Masking a record's ID number and addresses.
#include "common/record/record_mask.h"

#include "platform/gbk.h"

std::string MaskIdNumber(std::string_view number)
{
    const size_t n = number.size();
    if (n >= 18)
        return std::string(number.substr(0, 6)) + std::string(n - 10, '*') + std::string(number.substr(n - 4));
    if (n == 15)
        return std::string(number.substr(0, 3)) + std::string(8, '*') + std::string(number.substr(n - 4));
    if (n > 4)
        return std::string(n - 4, '*') + std::string(number.substr(n - 4));
    return std::string(n, '*');
}

namespace {

// The first six characters of a GBK text (two bytes each for Chinese, one for ASCII).
void KeepSixCharacters(char* text, size_t size)
{
    size_t at = 0;
    for (int chars = 0; chars < 6 && at < size && text[at] != '\0'; ++chars)
        at += IsGbkLeadByte(static_cast<unsigned char>(text[at])) && text[at + 1] != '\0' ? 2 : 1;
    if (at < size)
        text[at] = '\0';
}

} // namespace

void MaskIdentityRecord(IdentityRecord& record)
{
    CopyGbk(record.idNumber, sizeof record.idNumber, MaskIdNumber(record.idNumber));
    KeepSixCharacters(record.address, sizeof record.address);
    KeepSixCharacters(record.latestAddress, sizeof record.latestAddress);
}
