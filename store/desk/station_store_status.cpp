// The store state in words.
#include "store/desk/station_store_status.h"

#include "platform/gbk.h"
#include "platform/systime.h"
#include "store/data/store_desk.h"

#include <cstdlib>

namespace {

// libpq's reasons may hold tabs and line breaks; the log gets one line.
std::string OneLine(std::string text)
{
    // The parameter is a copy, so the caller's reason stays as it was. Each character is replaced
    // one for one: "\r\n" becomes two spaces.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

// Brings its own leading comma and is empty at zero, so callers append it without checking: 12
// gives "，待发送 12 条".
std::string Waiting(int waiting) { return waiting > 0 ? "，待发送 " + std::to_string(waiting) + " 条" : ""; }

} // namespace

// Counts only while connected, since the offset dates from the last greeting. Either direction
// counts, and an offset exactly at the limit is not yet skew.
bool StationStoreStatus::clockSkewed() const
{
    return link == Link::Connected && std::llabs(clockOffsetMs) > kClockSkewLimitMs;
}

const char* FollowStopText(FollowStop stop)
{
    switch (stop) {
    case FollowStop::None: return "";
    case FollowStop::AnotherStore: return "另一数据库，黑名单未同步";
    case FollowStop::HistoryBehind: return "数据库历史落后，黑名单未同步";
    }
    return "";
}

// Connecting and Failed return at once with the outbox count; only Connected goes on to the stop,
// the sync time and the clock.
std::string StoreStatusText(const StationStoreStatus& status, long long nowMs)
{
    switch (status.link) {
    case StationStoreStatus::Link::Connecting: return "数据库连接中" + Waiting(status.waiting);
    case StationStoreStatus::Link::Failed:
        if (status.failure.problem == StoreProblem::Unreachable)
            return "数据库离线" + Waiting(status.waiting);
        return StoreProblemText(status.failure.problem) + Waiting(status.waiting);
    case StationStoreStatus::Link::Connected: break;
    }
    std::string text;
    // A stop outranks the sync time, which would otherwise suggest that the blacklist is still
    // being followed. At 0 no time is shown, as it would come out as 1970.
    if (status.stop != FollowStop::None)
        text = FollowStopText(status.stop);
    else if (status.blacklistInStepAtMs > 0)
        text = "数据库已连接，黑名单 " + LocalClockText(status.blacklistInStepAtMs, nowMs) + " 已同步";
    else
        text = "数据库已连接";
    text += Waiting(status.waiting);
    // Whole minutes without a sign, the rest cut off: -150000 ms would read as 2.
    if (status.clockSkewed())
        text += "，本机时钟偏差 " + std::to_string(std::llabs(status.clockOffsetMs) / 60000) + " 分钟";
    return text;
}

std::string HitStatusText(const StationStoreStatus& status, long long nowMs)
{
    const HitReport& hit = status.hit;
    switch (hit.state) {
    case HitReport::State::None: return "";
    case HitReport::State::Unsaved: return "未能通知安保：告警无法保存";
    case HitReport::State::Refused: return "未能通知安保：服务器拒收此告警";
    // Of the stops only AnotherStore changes the wording here; with HistoryBehind a connected desk
    // still says it is notifying.
    case HitReport::State::Waiting:
        // A server that is not this desk's store gets no hit until an administrator accepts it.
        return status.link == StationStoreStatus::Link::Connected && status.stop != FollowStop::AnotherStore
                   ? "正在通知安保…"
                   : "尚未通知安保：等待发送";
    case HitReport::State::Told: break;
    }
    std::string text = "已通知安保";
    const HitDecision& decision = hit.decision;
    // While the verdict is Open there is no decision to show, so login, time and note are not
    // read.
    if (decision.verdict == HitDecision::Verdict::Open)
        return text;
    // Whatever is neither Open nor Refuse reads as 放行, so a verdict added to the enum needs its
    // own case here.
    text += std::string("\n安保已处理：") + (decision.verdict == HitDecision::Verdict::Refuse ? "拒绝" : "放行") +
            " — " + decision.login + " " + LocalClockText(decision.atMs, nowMs);
    if (!decision.note.empty())
        text += "\n备注：" + Utf8FromGbk(decision.note);
    return text;
}

// Compares the skew as yes or no, so an offset that wavers within the limit adds no log lines. A
// new reason text for the same problem adds none either.
bool StoreStatusChangeLogged(const StationStoreStatus& before, const StationStoreStatus& after)
{
    return before.link != after.link || before.failure.problem != after.failure.problem ||
           before.stop != after.stop || before.clockSkewed() != after.clockSkewed();
}

std::string StoreStatusLogLine(const StationStoreStatus& status)
{
    switch (status.link) {
    case StationStoreStatus::Link::Connecting: return "store: connecting";
    case StationStoreStatus::Link::Failed:
        return "store: not connected (" + std::string(StoreProblemText(status.failure.problem)) +
               "): " + OneLine(status.failure.reason) + "; " + std::to_string(status.waiting) + " reads waiting";
    case StationStoreStatus::Link::Connected: break;
    }
    std::string line = "store: connected";
    if (status.stop == FollowStop::AnotherStore)
        line += "; the server is another store than the one this desk follows: the blacklist is kept as it is "
                "until an administrator runs storeimport --accept-store in this station folder";
    if (status.stop == FollowStop::HistoryBehind)
        line += "; the server's blacklist history is behind this desk's or was rewritten (emptied or restored): "
                "the blacklist is kept as it is until an administrator runs storeadmin confirm-restore or "
                "storeimport --accept-store";
    // Unlike the operator's line this keeps the sign: -150000 ms gives -150 s, a desk behind the
    // server.
    if (status.clockSkewed())
        line += "; this desk's clock differs from the server's by " + std::to_string(status.clockOffsetMs / 1000) + " s";
    return line;
}
