// Status texts, converted to GBK once on first use.
#include "tamsik/read_cycle_texts.h"

#include "platform/gbk.h"
#include "common/face/print_job_check.h"
#include "platform/sdtapi.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace {

struct DecoderText {
    int code;
    const char* utf8;
};

// The decoder's failure codes; the last row is the text for any other code.
constexpr DecoderText kDecoderTexts[] = {
    {0, "调用sdtapi.dll错误"},   {-1, "相片解码错误"},   {-2, "wlt文件后缀错误"},
    {-3, "wlt文件打开错误"}, {-4, "wlt文件格式错误"}, {-6, "设备连接错误"},
    {kPhotoDecoderMissing, "缺少相片解码库，相片未显示，未存档"},
    {1, "未知错误"},
};
constexpr int kDecoderTextCount = static_cast<int>(std::size(kDecoderTexts));

// The table is converted once, in a thread-safe static initialization, and never changed, so
// pointers into its strings stay valid for callers that keep them.
const std::array<std::string, kDecoderTextCount>& DecoderTextsGbk()
{
    static const auto gbk = [] {
        std::array<std::string, kDecoderTextCount> texts;
        for (int i = 0; i < kDecoderTextCount; ++i)
            texts[i] = GbkFromUtf8(kDecoderTexts[i].utf8);
        return texts;
    }();
    return gbk;
}

// "写入 %s 文件失败" around a file name.
const std::string& WriteFailedPrefix()
{
    static const std::string text = GbkFromUtf8("写入 ");
    return text;
}

const std::string& WriteFailedSuffix()
{
    static const std::string text = GbkFromUtf8(" 文件失败");
    return text;
}

} // namespace

const char* PhotoDecodeMessage(int code)
{
    const auto& gbk = DecoderTextsGbk();
    // The search leaves out the last row, which is the fallback: -4 finds its own text, while -5
    // has no row and ends at the fallback.
    for (int i = 0; i < kDecoderTextCount - 1; ++i)
        if (kDecoderTexts[i].code == code)
            return gbk[i].c_str();
    return gbk[kDecoderTextCount - 1].c_str();
}

// USB port numbers carry an offset that is subtracted for display; serial numbers are shown as
// they are. The worker compares this text with the status line to avoid repeating the same failure
// at every poll.
std::string ConnectFailureText(int port, int portType)
{
    char text[64];
    if (portType == 1)
        std::snprintf(text, sizeof text, "连接 USB%d 端口失败", port - kUsbPortBase);
    else
        std::snprintf(text, sizeof text, "连接 COM%d 端口失败", port);
    return GbkFromUtf8(text);
}

std::string WriteFailedText(const char* fileName)
{
    return WriteFailedPrefix() + GbkFromUtf8(fileName) + WriteFailedSuffix();
}

const std::string& UnknownCardPrefix()
{
    static const std::string text = GbkFromUtf8("无法识别的证件类型，未保存：");
    return text;
}

std::string UnknownCardText(char kind)
{
    // Only visible ASCII is shown. Spaces, control characters and bytes from 0x7F up become "?",
    // whether char is signed or not, so a stray byte cannot break the GBK text.
    return UnknownCardPrefix() + (kind > ' ' && kind < 0x7F ? std::string(1, kind) : std::string("?"));
}

bool IsReadFailureText(const char* status)
{
    const std::string_view text(status);
    if (text.starts_with(UnknownCardPrefix()))
        return true;
    for (const std::string& decoderText : DecoderTextsGbk())
        if (text == decoderText)
            return true;
    if (text == ArchiveFailedText() || text == EmptyCardText())
        return true;
    return text.size() > WriteFailedPrefix().size() + WriteFailedSuffix().size() &&
           text.starts_with(WriteFailedPrefix()) && text.ends_with(WriteFailedSuffix());
}

// The string is static, so the returned pointer stays valid after the call; the other functions
// here that return a plain pointer rely on the same.
const char* ArchiveFailedText()
{
    static const std::string text = GbkFromUtf8("存档失败! 本次读卡未存入 persons.txt");
    return text.c_str();
}

const char* EmptyCardText()
{
    static const std::string text = GbkFromUtf8("证件无持证人姓名，本次读卡未存档");
    return text.c_str();
}

namespace {

const std::string& IndexRepairedPrefix()
{
    static const std::string text = GbkFromUtf8("persons.txt 已损坏，已重建；原文件另存为 ");
    return text;
}

} // namespace

std::string IndexRepairedText(const std::string& keptGbk) { return IndexRepairedPrefix() + keptGbk; }

bool IsIndexRepairedText(const char* status) { return std::string_view(status).starts_with(IndexRepairedPrefix()); }

const char* SaveFolderBusyText()
{
    static const std::string text = GbkFromUtf8("保存目录正被另一台阅读站使用，等待中...");
    return text.c_str();
}

// Compares only the beginning, so whatever follows the prefix does not affect the match.
bool IsPrintFailureText(const char* status)
{
    static const std::string prefix = GbkFromUtf8(kPrintFailedPrefix);
    return std::string_view(status).starts_with(prefix);
}

const char* CreateFolderFailedText()
{
    static const std::string text = GbkFromUtf8("创建目录失败，请退出系统！");
    return text.c_str();
}

const char* PlaceCardText()
{
    static const std::string text = GbkFromUtf8("请放卡...");
    return text.c_str();
}

const char* ReadingText()
{
    static const std::string text = GbkFromUtf8("正在读卡...");
    return text.c_str();
}

// The idle poll compares the status line with this text to tell that a read card is still on
// display.
const char* ReadOkText()
{
    static const std::string text = GbkFromUtf8("读卡成功! 请放下一张卡...");
    return text.c_str();
}

const char* ReadingPausedText()
{
    static const std::string text = GbkFromUtf8("读卡已暂停: 请先关闭提示窗口");
    return text.c_str();
}
