// The exported sheet's column table, row texts, width growth and date-time parsing.
#include "norlen/sheet_layout.h"

#include "common/record/card_layout.h"
#include "platform/gbk.h"
#include "norlen/month_tree.h"
#include "common/record/country_names.h"

#include <algorithm>
#include <charconv>
#include <iterator>

// Describes the sheet as two parallel lists, the columns from SheetColumnsFor and a row's cell
// texts from SheetRowTexts. Both must be called with the same withStation, or the texts no longer
// fall under their headings. GrownWidth and ParseTimeStampText work on a single cell's text, one
// for the column's width and the other for its date-time. No function here keeps state between
// calls.
const char* const kSheetTitleUtf8 = "个人身份证信息表";

const std::array<SheetColumn, kSheetColumns> kSheetLayout = {{
    {"验卡时间", 20, SheetAlign::General, "yyyy-mm-dd hh:mm:ss", false},
    {"姓名", 10, SheetAlign::Centre, "", true},
    {"性别", 4, SheetAlign::Centre, "", false},
    {"身份证号码", 20, SheetAlign::Centre, "@", false},
    {"民族", 6, SheetAlign::Centre, "", true},
    {"出生日期", 15, SheetAlign::Centre, "", false},
    {"签发机构", 10, SheetAlign::Centre, "", true},
    {"有效日期", 21, SheetAlign::Centre, "", false},
    {"地址", 20, SheetAlign::General, "", true},
    {"更新地址", 10, SheetAlign::General, "", true},
}};

namespace {

const SheetColumn kStoreSheetColumns[] = {
    {"站点", 10, SheetAlign::Centre, "", true},
    {"时钟", 6, SheetAlign::Centre, "", false},
};
const SheetColumn kCardSheetColumns[] = {
    {"证件类型", 12, SheetAlign::Centre, "", true},
    {"英文姓名", 20, SheetAlign::General, "", true},
    {"国籍", 6, SheetAlign::Centre, "", false},
};

} // namespace

std::vector<SheetColumn> SheetColumnsFor(bool withStation)
{
    std::vector<SheetColumn> columns(kSheetLayout.begin(), kSheetLayout.end());
    if (withStation)
        columns.insert(columns.end(), std::begin(kStoreSheetColumns), std::end(kStoreSheetColumns));
    columns.insert(columns.end(), std::begin(kCardSheetColumns), std::end(kCardSheetColumns));
    return columns;
}

std::vector<std::string> SheetRowTexts(const std::string& timeText, const IdentityRecord& record,
                                       const std::string& station, bool clockDoubted, bool withStation)
{
    std::vector<std::string> texts = {timeText,         record.name,   record.sex,         record.idNumber,
                                      record.nation,    record.birthDate, record.issuer,   record.validPeriod,
                                      record.address,   record.latestAddress};
    // Station and clock go between the archive's ten texts and the card's three, as in
    // SheetColumnsFor; a change to the order in one of the two functions must be made in the
    // other.
    if (withStation) {
        texts.push_back(station);
        texts.push_back(clockDoubted ? GbkFromUtf8("异常") : std::string());
    }
    texts.push_back(CardKindName(record.cardKind));
    texts.push_back(record.englishName);
    texts.push_back(NationalityText(record.nationality));
    return texts;
}

uint16_t GrownWidth(uint16_t current, size_t gbkByteLength)
{
    // Capped at 65535 before the cast, which would otherwise wrap a very long text to a small
    // width. A text of 12 bytes wants 14: a width of 10 grows to 14, one of 20 stays.
    const size_t wanted = std::min<size_t>(gbkByteLength + 2, UINT16_MAX);
    return std::max<uint16_t>(current, static_cast<uint16_t>(wanted));
}

namespace {

bool ReadNumber(std::string_view text, size_t at, size_t digits, int& value)
{
    if (at + digits > text.size())
        return false;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + digits, value);
    // from_chars stops at the first character it cannot use, so "1x" reads as 1 but ends one
    // character short and is refused.
    return error == std::errc() && end == first + digits;
}

} // namespace

std::optional<SheetDateTime> ParseTimeStampText(std::string_view text)
{
    SheetDateTime t{};
    // The length is tested first, which keeps the fixed positions after it within the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    if (!ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) || !ReadNumber(text, 8, 2, t.day) ||
        !ReadNumber(text, 11, 2, t.hour) || !ReadNumber(text, 14, 2, t.minute) || !ReadNumber(text, 17, 2, t.second))
        return std::nullopt;
    // The month is checked before the day, so DaysInMonth is asked only about months 1 to 12.
    if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}
