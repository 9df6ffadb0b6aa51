// The reader's statuses and their texts.
#include "platform/reader_status.h"

#include <cstdio>

namespace {

struct StatusEntry {
    ReaderStatus status;
    const char* text;
};

constexpr StatusEntry kEntries[] = {
    {ReaderStatus::Success, "操作成功"},
    {ReaderStatus::CardFound, "找到证卡"},
    {ReaderStatus::ChecksumError, "校验和错误"},
    {ReaderStatus::LengthError, "长度错误"},
    {ReaderStatus::CommandError, "命令错误"},
    {ReaderStatus::UnknownError, "未知错误"},
    {ReaderStatus::CardRefusedModule, "证卡未通过对模块的认证"},
    {ReaderStatus::ModuleRefusedCard, "模块未通过对证卡的认证"},
    {ReaderStatus::VerificationError, "信息验证错误"},
    {ReaderStatus::WrongCardType, "证卡类型不符"},
    {ReaderStatus::ReadFailed, "读证卡失败"},
    {ReaderStatus::RandomNumberFailed, "取随机数失败"},
    {ReaderStatus::SelfTestFailed, "模块自检失败"},
    {ReaderStatus::ModuleNotAuthorised, "模块未经授权"},
    {ReaderStatus::FindFailed, "未找到证卡"},
    {ReaderStatus::SelectFailed, "选卡失败"},
    {ReaderStatus::NoContent, "无此项内容"},
};

const StatusEntry* EntryOf(uint8_t sw3)
{
    for (const StatusEntry& entry : kEntries)
        if (static_cast<uint8_t>(entry.status) == sw3)
            return &entry;
    return nullptr;
}

} // namespace

std::vector<ReaderStatus> KnownReaderStatuses()
{
    std::vector<ReaderStatus> statuses;
    for (const StatusEntry& entry : kEntries)
        statuses.push_back(entry.status);
    return statuses;
}

std::optional<ReaderStatus> ReaderStatusOf(uint8_t sw3)
{
    const StatusEntry* entry = EntryOf(sw3);
    return entry ? std::optional(entry->status) : std::nullopt;
}

std::string ReaderStatusText(uint8_t sw3)
{
    if (const StatusEntry* entry = EntryOf(sw3))
        return entry->text;
    char text[32];
    std::snprintf(text, sizeof text, "未知状态 0x%02X", sw3);
    return text;
}
