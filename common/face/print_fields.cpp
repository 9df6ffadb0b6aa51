// Record fields to print texts.
#include "common/face/print_fields.h"

#include <cstring>
#include <string_view>

namespace {

template <size_t N>
std::string_view Field(const char (&buffer)[N])
{
    return std::string_view(buffer, strnlen(buffer, N));
}

// Up to count bytes from offset, shorter where the text ends first.
std::string Bytes(std::string_view text, size_t offset, size_t count)
{
    return offset < text.size() ? std::string(text.substr(offset, count)) : std::string();
}

} // namespace

PrintFields BuildPrintFields(const IdentityRecord& record)
{
    PrintFields fields;
    const std::string_view name = Field(record.name);
    // The rule looks only at the byte length: four bytes are two double-byte characters.
    fields[PrintName] = name.size() == 4 ? std::string(name.substr(0, 2)) + " " + std::string(name.substr(2))
                                         : std::string(name);
    fields[PrintSex] = Field(record.sex);
    fields[PrintNation] = Field(record.nation);
    const std::string_view birth = Field(record.birthDate);
    fields[PrintBirthYear] = Bytes(birth, 0, 4);
    fields[PrintBirthMonth] = Bytes(birth, 6, 2);
    fields[PrintBirthDay] = Bytes(birth, 10, 2);
    fields[PrintAddress] = Field(record.address);
    fields[PrintIssuer] = Field(record.issuer);
    fields[PrintValidPeriod] = Field(record.validPeriod);
    fields[PrintIdNumber] = Field(record.idNumber);
    return fields;
}
