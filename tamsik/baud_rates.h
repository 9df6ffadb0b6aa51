// The baud-rate dialog's rate table and what it tells the operator about reader results.
#pragma once

#include <QString>
#include <array>
#include <string_view>

constexpr std::array<unsigned, 5> kBaudRates = {115200, 57600, 38400, 19200, 9600};

constexpr int kCurrentRateMaxChars = 7;

bool IsTableRate(unsigned rate);

// The leading decimal digits of the current-rate field (at most 7 characters are read);
// 0 when it starts with no digit.
unsigned ParseCurrentRate(std::string_view field);

// The message for a "获取" result, empty when nothing is to be shown.
QString GetBaudMessage(int result);

// The message for a "设置" result (success included).
QString SetBaudMessage(int result);
