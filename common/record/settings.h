// The suite's options from "Vossa.ini" in the working directory: one process-wide record,
// read once at start by LoadSettings; only the reader station writes it back.
#pragma once

#include "common/record/card_checks.h"

#include <string>

struct Settings {
    int dialog;         // [Display] Dialog: 0 opens the station's main window directly
    int loadLast;       // [Display] LoadLast
    int reservedTime;   // [Display] ReservedTime, seconds before the station minimises
    int fontColorR;     // [Display] FontColor.R/G/B: kept and written back unchanged
    int fontColorG;
    int fontColorB;
    char bgBmp[260];    // [Display] BgBmp, background picture of the card face
    int sound;          // [Display] Sound
    int clear;          // [Display] Clear
    int autoUnreg;      // [Hotkey] AutoUnreg: read, without effect
    int autoSave;       // [Save] AutoSave
    int maxCount;       // [Save] MaxCount, archive slots
    char savePath[260]; // [Save] SavePath, always ends with '/'; empty when not even the default fits
    int portType;       // [Port] Type: 1 USB, else serial
    int comPort;        // [Port] COMPort
    int usbPort;        // [Port] USBPort (1000 + index)
    int readAppend;     // [Card] ReadAppend: read, without effect
    int xPosFront;      // [Print] offsets, held as ten times the file's value
    int yPosFront;
    int xPosBack;
    int yPosBack;
    CardCheckSwitches checks; // [Checks] Expired, NotYetValid, Minor, NumberMismatch (1 on, 0 off)
};

// "<cwd>/Vossa.ini" (GBK): the settings file of the station folder.
std::string SettingsPath();

void LoadSettings();
// Writes the editable settings back in one replacement of the file; false when the
// file could not be written (it is then left as it was).
bool SaveSettings();

// The whole record, read-only.
const Settings& GetSettings();

int GetDialog();
int GetLoadLast();
int GetReservedTime();
int GetSound();
const char* GetBgBmp();
int GetClear();
CardCheckSwitches GetCardChecks();
void SetCardChecks(const CardCheckSwitches& checks);
int GetAutoSave();
int GetMaxCount();
const char* GetSavePath();
int GetPortType();
int GetComPort();
int GetUsbPort();
int GetXPosFront();
int GetYPosFront();
int GetXPosBack();
int GetYPosBack();

void SetDialog(int value);
void SetReservedTime(int value);
void SetSound(int value);
void SetBgBmp(const char* gbkPath);
void SetClear(int value);
void SetAutoSave(int value);
void SetMaxCount(int value);
// Copies the folder and appends '/' when it is not empty and does not end with one. A
// folder that cannot hold its '/' within the 260-byte limit (terminator included) is
// refused: false, and the setting stays as it was.
bool SetSavePath(const char* gbkPath);
// Whether a folder fits the save folder setting with its final '/'.
bool SavePathFits(const char* gbkPath);
void SetPortType(int value);

// "USBPort" when the type is 1 (USB), "COMPort" otherwise.
int GetPortNumber();
// With type 1 sets "USBPort" to index + 1000, otherwise "COMPort" to index.
void SetPortNumber(int index);
