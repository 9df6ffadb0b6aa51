// The access log's criteria text.
#include "store/query/store_access_log.h"

#include "platform/gbk.h"
#include "store/pg/pg_connection.h"

namespace {

// A typed value, kept on the line: control characters become blanks.
std::string LineValue(const std::string& gbk)
{
    std::string text = Utf8FromGbk(gbk);
    // In UTF-8 every byte of a Chinese character is 0x80 or above, so no character is damaged.
    // Without the cast, a signed char would make those bytes negative and blank them.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return text;
}

} // namespace

// The window is always written, the other criteria only when set. A sex other than 1 or 2 adds
// nothing.
std::string StoreCriteriaText(const StoreQueryCriteria& criteria)
{
    std::string text = StoreSecondText(criteria.start) + " .. " + StoreSecondText(criteria.end);
    if (!criteria.name.empty())
        text += "; 姓名=" + LineValue(criteria.name);
    if (!criteria.idNumber.empty())
        text += "; 身份证号码=" + LineValue(criteria.idNumber);
    if (!criteria.station.empty())
        text += "; 站点=" + LineValue(criteria.station);
    if (criteria.sex == 1 || criteria.sex == 2)
        text += criteria.sex == 1 ? "; 性别=男" : "; 性别=女";
    if (criteria.flaggedOnly)
        text += "; 时钟异常";
    return text;
}

std::optional<StoreLookStamp> LoadLookStamp(PgConnection& connection)
{
    // Login and time both come from the server, so a desk's wrong clock cannot affect the stamp.
    const PgResult stamp = connection.exec("SELECT session_user::text, to_char(now(), 'YYYY-MM-DD HH24:MI:SS')");
    if (!stamp.ok() || stamp.rows() != 1)
        return std::nullopt;
    return StoreLookStamp{stamp.text(0, 0), stamp.text(0, 1)};
}
