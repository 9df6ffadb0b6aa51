// The status line texts of the read worker, as GBK.
#pragma once

#include <string>

// The text for a photo decoder result other than 1.
const char* PhotoDecodeMessage(int code);

// "连接 USB%d 端口失败" (port - 1000) for a USB port type (1), else "连接 COM%d 端口失败".
std::string ConnectFailureText(int port, int portType);

// The text shown when a last-read file (named by its file name) cannot be written.
std::string WriteFailedText(const char* fileName);

// "无法识别的证件类型，未保存：" and the kind character: a card text no layout decodes.
std::string UnknownCardText(char kind);

// True for the texts that name the failure of one read: a photo decoder result, a
// last-read file that could not be written, a read that could not be archived (or was
// refused for want of a holder), or a card of an unknown kind.
bool IsReadFailureText(const char* status);

const char* ArchiveFailedText();      // "存档失败! 本次读卡未存入 persons.txt"
const char* EmptyCardText();          // "证件无持证人姓名，本次读卡未存档"
const char* SaveFolderBusyText();     // "保存目录正被另一台阅读站使用，等待中..."

// "persons.txt 已损坏，已重建；原文件另存为 " and where the damaged index is kept.
std::string IndexRepairedText(const std::string& keptGbk);
bool IsIndexRepairedText(const char* status);

// True for the line that tells a print failed ("打印失败: ..."); it stays until the next read.
bool IsPrintFailureText(const char* status);

const char* CreateFolderFailedText(); // "创建目录失败，请退出系统！"
const char* PlaceCardText();          // "请放卡..."
const char* ReadingText();            // "正在读卡..."
const char* ReadOkText();             // "读卡成功! 请放下一张卡..."
const char* ReadingPausedText();      // "读卡已暂停: 请先关闭提示窗口"
