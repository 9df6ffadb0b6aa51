// The status line texts of the read worker, as GBK.
#pragma once

#include <string>

// The text for a photo decoder result other than 1.
const char* PhotoDecodeMessage(int code);

// "连接 USB%d 端口失败" (port - 1000) for a USB port type (1), else "连接 COM%d 端口失败".
std::string ConnectFailureText(int port, int portType);

// The text shown when a last-read file (named by its file name) cannot be written.
std::string WriteFailedText(const char* fileName);

// True for the texts that name the failure of one read: a photo decoder result or a
// last-read file that could not be written.
bool IsReadFailureText(const char* status);

// True for the line that tells a print failed ("打印失败: ..."); it stays until the next read.
bool IsPrintFailureText(const char* status);

const char* CreateFolderFailedText(); // "创建目录失败，请退出系统！"
const char* PlaceCardText();          // "请放卡..."
const char* ReadingText();            // "正在读卡..."
const char* ReadOkText();             // "读卡成功! 请放下一张卡..."
