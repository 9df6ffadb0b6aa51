// Looking up a nationality code in the country table.
#include "common/record/country_names.h"

#include "platform/gbk.h"

#include <cstring>

const char* CountryNameOfCode(std::string_view code)
{
    if (code.size() != 3)
        return nullptr;
    for (size_t i = 0; i < kCountryNameCount; ++i)
        if (code == kCountryNames[i].letters || code == kCountryNames[i].digits)
            return kCountryNames[i].name;
    return nullptr;
}

std::string NationalityText(const char* gbkCode)
{
    const char* name = CountryNameOfCode(gbkCode);
    return name ? GbkFromUtf8(name) : std::string(gbkCode);
}
