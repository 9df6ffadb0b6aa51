// Checking the viewer's criteria.
#include "norlen/query_criteria.h"

#include "platform/gbk.h"
#include "common/files/id_check.h"
#include "norlen/query_texts.h"

namespace {
// The longest name filter the stored buffer holds; no decoded name is longer than an
// English name's 120 bytes.
constexpr size_t kMaxNameFilterBytes = 123;
}

CheckedCriteria CheckQueryCriteria(const QueryCriteria& criteria)
{
    CheckedCriteria checked;
    const std::string name = NameFilterFromTyped(criteria.name);
    if (name.size() > kMaxNameFilterBytes) {
        checked.message = GbkFromUtf8("姓名长度无效");
        return checked;
    }
    checked.name = name;

    const IdCheckResult id = CheckIdNumberFilter(criteria.idNumber);
    if (!id.accepted()) {
        checked.message = id.message;
        return checked;
    }
    checked.idNumber = id.number;
    checked.startKey = TimeKey(criteria.start);
    checked.endKey = TimeKey(criteria.end);
    if (checked.endKey < checked.startKey)
        checked.message = GbkFromUtf8("时间范围错误");
    return checked;
}
