// The card reader's C interface and the photo decoder, as the station calls them, and
// the table of function pointers through which the read worker reaches them (tests hand
// the worker a scripted table; the station the one bound to the linked reader library).
#pragma once

// Port numbers: serial readers 1-16 (COM number), USB readers 1001-1016 (1000 + index).
constexpr int kFirstUsbPort = 1001;
constexpr int kLastUsbPort = 1016;
constexpr int kUsbPortBase = 1000;

// Results the callers test.
constexpr int kSdtSuccess = 0x90;
constexpr int kSdtCardPresent = 0x9F;
constexpr int kSdtBaudMismatch = 0x21; // SDT_SetCOMBaud: the current rate given is not the reader's
constexpr int kSdtBaudTimeout = 2;
constexpr int kSdtBaudOpenFailed = 1;  // SDT_GetCOMBaud: the port failed to open
constexpr int kSdtBaudLinkUnusable = 5;

// Buffer sizes.
constexpr int kSamIdSize = 64;
constexpr int kCardInfoSize = 16;
constexpr int kTextSize = 256;
constexpr int kPhotoSize = 1024;

// The station's own code for a photo decoder that is not there at all (no library loaded).
constexpr int kPhotoDecoderMissing = -100;

// Interface kind given to the photo decoder.
constexpr int kInterfaceSerial = 1;
constexpr int kInterfaceUsb = 2;

extern "C" {
int SDT_OpenPort(int port);
int SDT_ClosePort(int port);
int SDT_GetSAMID(int port, unsigned char* samId, int ifOpen);
int SDT_StartFindIDCard(int port, unsigned char* info, int ifOpen);
int SDT_SelectIDCard(int port, unsigned char* info, int ifOpen);
int SDT_ReadBaseMsg(int port, unsigned char* text, unsigned int* textLen, unsigned char* photo,
                    unsigned int* photoLen, int ifOpen);
int SDT_GetCOMBaud(int comPort, unsigned int* baud);
int SDT_SetCOMBaud(int comPort, unsigned int currentBaud, unsigned int newBaud);

// Decodes the compressed photo file into a bitmap beside it (same base name, ".bmp").
// 1 = decoded; other codes name the failure.
int GetBmp(const char* wltPath, int interfaceKind);
}

struct ReaderInterface {
    int (*OpenPort)(int);
    int (*ClosePort)(int);
    int (*GetSAMID)(int, unsigned char*, int);
    int (*StartFindIDCard)(int, unsigned char*, int);
    int (*SelectIDCard)(int, unsigned char*, int);
    int (*ReadBaseMsg)(int, unsigned char*, unsigned int*, unsigned char*, unsigned int*, int);
    int (*GetCOMBaud)(int, unsigned int*);
    int (*SetCOMBaud)(int, unsigned int, unsigned int);
    int (*DecodePhoto)(const char*, int);
    // The reader's own account of its last failure (GBK), empty while all is well; null
    // for a reader that gives none (the reader libraries).
    const char* (*StateText)() = nullptr;
};
