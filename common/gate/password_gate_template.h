// The password gate's dialog template: its controls in dialog units. The blacklist
// manager and the record viewer each carry their own copy, which differ in the radio
// button ids and in three sizes.
#pragma once

constexpr int kPasswordGateWidthDu = 118;
constexpr int kPasswordGateHeightDu = 86;

constexpr int kIdGateOk = 1;
constexpr int kIdGatePassword = 1018;
constexpr int kIdGateRepeat = 1019;
constexpr int kIdGatePasswordLabel = 1021;
constexpr int kIdGateRepeatLabel = 1022;

struct TemplateControl {
    int id;
    int x, y, cx, cy; // dialog units
};

struct PasswordGateTemplate {
    TemplateControl ok;
    TemplateControl password;
    TemplateControl repeat;
    TemplateControl passwordLabel;
    TemplateControl repeatLabel;
    TemplateControl loginRadio;  // first of the pair
    TemplateControl changeRadio;
};

constexpr PasswordGateTemplate kManagerPasswordGate = {
    {kIdGateOk, 49, 63, 56, 14},
    {kIdGatePassword, 49, 21, 56, 14},
    {kIdGateRepeat, 49, 42, 56, 14},
    {kIdGatePasswordLabel, 7, 24, 28, 11},
    {kIdGateRepeatLabel, 7, 42, 36, 14},
    {1004, 14, 7, 32, 8},
    {1005, 56, 7, 48, 10},
};

constexpr PasswordGateTemplate kViewerPasswordGate = {
    {kIdGateOk, 49, 63, 56, 14},
    {kIdGatePassword, 49, 21, 56, 14},
    {kIdGateRepeat, 49, 42, 55, 14},
    {kIdGatePasswordLabel, 7, 24, 35, 11},
    {kIdGateRepeatLabel, 7, 42, 36, 14},
    {1023, 14, 7, 32, 10},
    {1024, 56, 7, 48, 10},
};
