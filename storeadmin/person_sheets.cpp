// The person report's sheets.
#include "storeadmin/person_sheets.h"

#include <initializer_list>
#include <utility>

namespace {

// A word the store writes, in Chinese; any other text as it stands.
std::string InChinese(const std::string& word)
{
    // One table serves actions, kinds, decisions and roles alike, so a word can have only one
    // translation whichever column it comes from. It is static and so built once, on the first
    // call.
    static const std::initializer_list<std::pair<const char*, const char*>> kWords = {
        {"add", "加入黑名单"},       {"delete", "移出黑名单"}, {"listed", "黑名单命中"},
        {"sighting", "多处读卡"},    {"pass", "放行"},         {"refuse", "拒绝"},
        {"query", "查询"},           {"page", "翻页"},         {"export", "导出"},
        {"photo", "查看照片"},       {"lookup", "核对号码"},   {"alerts", "告警台"},
        {"figures", "统计"},         {"desk", "读卡终端"},     {"manager", "黑名单管理"},
        {"admin", "管理员"},
    };
    for (const auto& [store, chinese] : kWords) {
        // Compares the characters, since word is a std::string. The match is exact, case included,
        // and a word without an entry falls through to be returned unchanged.
        if (word == store)
            return chinese;
    }
    return word;
}

} // namespace

std::vector<BookSheet> PersonSheets(const std::string& number, const PersonReport& report, const std::string& madeBy,
                                    const std::string& madeAt)
{
    BookSheet about{"说明", {"项目", "内容"}, {}};
    // A cell holds text or a whole number, so literals are wrapped in std::string and the unsigned
    // sizes are cast to long long. The four counts equal the number of rows on the four sheets
    // that follow, which lets the reader check that the workbook is complete.
    about.rows = {{std::string("身份证号码"), number},
                  {std::string("内容"), std::string("本系统保存的与该号码有关的全部个人信息")},
                  {std::string("生成时间"), madeAt},
                  {std::string("生成人"), madeBy},
                  {std::string("读卡记录"), (long long)report.reads.size()},
                  {std::string("黑名单记录"), (long long)report.events.size()},
                  {std::string("告警记录"), (long long)report.hits.size()},
                  {std::string("查阅记录"), (long long)report.looks.size()}};
    // The erasure line appears only when the report carries a time for one; without it the sheet
    // says nothing on the subject.
    if (!report.erasedAt.empty())
        about.rows.push_back({std::string("删除记录"), "该号码的信息曾于 " + report.erasedAt + " 被删除"});

    BookSheet reads{"读卡记录", {"验卡时间", "读卡终端", "站点", "照片"}, {}};
    // The cells must follow the order of the headings above, as in the sheets below. Of a photo,
    // only whether one is held is told (有 or 无); the picture itself is not put in the workbook.
    for (const HeldRead& read : report.reads)
        reads.rows.push_back({read.readAt, read.desk, read.station, std::string(read.hasPhoto ? "有" : "无")});
    BookSheet events{"黑名单记录", {"时间", "操作", "内容", "操作人", "角色"}, {}};
    // Only the action and the role are the store's own words and go through InChinese; the value
    // and the login are copied as they stand.
    for (const HeldEvent& event : report.events)
        events.rows.push_back({event.madeAt, InChinese(event.action), event.value, event.login, InChinese(event.role)});
    BookSheet hits{"告警记录", {"验卡时间", "类型", "站点", "处理", "处理人", "处理时间", "备注"}, {}};
    // An empty decision means nobody has decided yet and is shown as 未处理. It is tested here
    // because InChinese would hand an empty word back empty.
    for (const HeldHit& hit : report.hits)
        hits.rows.push_back({hit.readAt, InChinese(hit.kind), hit.station,
                             hit.decision.empty() ? std::string("未处理") : InChinese(hit.decision), hit.decidedBy,
                             hit.decidedAt, hit.note});
    BookSheet looks{"查阅记录", {"时间", "登录名", "程序", "操作", "条件", "结果行数"}, {}};
    // The row count stays a number here, while PrintReport turns it into text for the terminal.
    for (const HeldLook& look : report.looks)
        looks.rows.push_back({look.at, look.login, look.program, InChinese(look.action), look.criteria, look.rows});
    return {about, reads, events, hits, looks};
}
