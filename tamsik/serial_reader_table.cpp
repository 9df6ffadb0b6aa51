// The reader's C calls bound to the process's serial driver. Only the read worker calls
// them, and only while it runs; the driver is replaced only while it does not.
#include "tamsik/serial_reader_table.h"

#include "platform/gbk.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<SerialReader> g_reader = std::make_unique<SerialReader>(SerialReaderOptions{});
std::string g_stateText; // GBK, kept for the pointer StateText hands out

// A driver call that answers bytes, copied into the caller's buffer of the given size.
int AnswerInto(int (SerialReader::*call)(std::vector<uint8_t>&), unsigned char* buffer, size_t size)
{
    std::vector<uint8_t> bytes;
    const int result = (g_reader.get()->*call)(bytes);
    if (buffer)
        std::memcpy(buffer, bytes.data(), std::min(size, bytes.size()));
    return result;
}

int OpenPort(int)
{
    return g_reader->Open();
}

int ClosePort(int)
{
    g_reader->Close();
    return kSdtSuccess;
}

int GetSAMID(int, unsigned char* samId, int)
{
    return AnswerInto(&SerialReader::ModuleNumber, samId, kSamIdSize);
}

int StartFindIDCard(int, unsigned char* info, int)
{
    return AnswerInto(&SerialReader::FindCard, info, kCardInfoSize);
}

int SelectIDCard(int, unsigned char* info, int)
{
    return AnswerInto(&SerialReader::SelectCard, info, kCardInfoSize);
}

int ReadBaseMsg(int, unsigned char* text, unsigned int* textLen, unsigned char* photo, unsigned int* photoLen, int)
{
    CardData card;
    const int result = g_reader->ReadCard(card);
    if (result == kSdtSuccess && text)
        std::memcpy(text, card.text.data(), std::min<size_t>(kTextSize, card.text.size()));
    if (result == kSdtSuccess && photo)
        std::memcpy(photo, card.photo.data(), std::min<size_t>(kPhotoSize, card.photo.size()));
    if (textLen)
        *textLen = static_cast<unsigned int>(result == kSdtSuccess ? card.text.size() : 0);
    if (photoLen)
        *photoLen = static_cast<unsigned int>(result == kSdtSuccess ? card.photo.size() : 0);
    return result;
}

int GetCOMBaud(int, unsigned int* baud)
{
    unsigned rate = 0;
    const int result = g_reader->CurrentRate(rate);
    if (baud && result == kSdtSuccess)
        *baud = rate;
    return result;
}

int SetCOMBaud(int, unsigned int currentBaud, unsigned int newBaud)
{
    return g_reader->SetRate(currentBaud, newBaud);
}

const char* StateText()
{
    g_stateText = GbkFromUtf8(g_reader->StateText());
    return g_stateText.c_str();
}

} // namespace

void ConfigureSerialReader(const SerialReaderOptions& options)
{
    g_reader = std::make_unique<SerialReader>(options);
}

ReaderInterface SerialReaderTable(int (*decodePhoto)(const char*, int))
{
    return ReaderInterface{OpenPort,   ClosePort,  GetSAMID,    StartFindIDCard, SelectIDCard,
                           ReadBaseMsg, GetCOMBaud, SetCOMBaud, decodePhoto,     StateText};
}
