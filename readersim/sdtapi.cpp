// The simulated card reader behind the reader's C interface. It serves the stored cards
// of reader-sim/ (see reader_config.h) and behaves as a reader does towards its caller:
// a port must be opened (or the call asked to open it) before the reader answers; a
// card lying on the reader is found, selected and read once, and is found again only
// after it has been taken off and laid on again; reader.ini is reread when a poll
// begins (SDT_OpenPort, SDT_GetSAMID) and by the baud-rate calls.
#include "platform/sdtapi.h"

#include "platform/reader_frame.h"
#include "readersim/reader_deck.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

// Codes of this reader beyond the ones the caller tests.
constexpr int kPortFailed = 0x01;     // port cannot be opened, or no reader answers on it
constexpr int kNoCard = 0x80;         // no card in the field
constexpr int kSelectFailed = 0x81;
constexpr int kReadFailed = 0x41;
constexpr int kBaudTimeout = kSdtBaudTimeout;
constexpr int kBaudRateRefused = 0x03;

struct ReaderState {
    std::mutex lock;
    std::set<int> openPorts;
    ReaderDeck deck;
};

ReaderState& State()
{
    static ReaderState state;
    return state;
}

bool IsValidPort(int port)
{
    return (port >= 1 && port <= 16) || (port >= kFirstUsbPort && port <= kLastUsbPort);
}

// A reader call may go ahead: the reader is attached and the port open (or the call
// opens it itself).
bool PortReady(const ReaderState& s, int port, int ifOpen)
{
    return IsValidPort(port) && s.deck.config().attached && (ifOpen != 0 || s.openPorts.count(port) > 0);
}

void SetLength(unsigned int* length, unsigned int value)
{
    if (length)
        *length = value;
}

} // namespace

extern "C" {

int SDT_OpenPort(int port)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    s.deck.BeginPoll();
    if (!IsValidPort(port) || !s.deck.config().attached)
        return kPortFailed;
    s.openPorts.insert(port);
    return kSdtSuccess;
}

int SDT_ClosePort(int port)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    if (!IsValidPort(port))
        return kPortFailed;
    s.openPorts.erase(port);
    return kSdtSuccess;
}

int SDT_GetSAMID(int port, unsigned char* samId, int ifOpen)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    s.deck.BeginPoll();
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    if (s.deck.config().samResult)
        return *s.deck.config().samResult;
    if (samId)
        std::memcpy(samId, kSimulatedSamId, sizeof kSimulatedSamId);
    return kSdtSuccess;
}

int SDT_StartFindIDCard(int port, unsigned char*, int ifOpen)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    if (s.deck.config().findResult)
        return *s.deck.config().findResult;
    return s.deck.Find() ? kSdtCardPresent : kNoCard;
}

int SDT_SelectIDCard(int port, unsigned char*, int ifOpen)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    if (s.deck.config().selectResult)
        return *s.deck.config().selectResult;
    return s.deck.Select() ? kSdtSuccess : kSelectFailed;
}

int SDT_ReadBaseMsg(int port, unsigned char* text, unsigned int* textLen, unsigned char* photo,
                    unsigned int* photoLen, int ifOpen)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    SetLength(textLen, 0);
    SetLength(photoLen, 0);
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    if (s.deck.config().readResult)
        return *s.deck.config().readResult;
    if (!text || !photo)
        return kReadFailed;
    const std::optional<StoredCard> card = s.deck.Read();
    if (!card)
        return kReadFailed;
    std::memcpy(text, card->text.data(), kTextSize);
    std::memcpy(photo, card->photo.data(), card->photo.size());
    SetLength(textLen, kTextSize);
    SetLength(photoLen, static_cast<unsigned int>(card->photo.size()));
    return kSdtSuccess;
}

int SDT_GetCOMBaud(int comPort, unsigned int* baud)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    s.deck.ReloadConfig();
    if (comPort < 1 || comPort > 16 || !baud)
        return kSdtBaudOpenFailed;
    if (!s.deck.config().attached)
        return kSdtBaudLinkUnusable;
    *baud = s.deck.config().baud;
    return kSdtSuccess;
}

int SDT_SetCOMBaud(int comPort, unsigned int currentBaud, unsigned int newBaud)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    s.deck.ReloadConfig();
    if (comPort < 1 || comPort > 16)
        return kPortFailed;
    if (!s.deck.config().attached)
        return kBaudTimeout;
    if (currentBaud != s.deck.config().baud)
        return kSdtBaudMismatch;
    if (!SetRateCommand(newBaud)) // one of the rates the reader can be set to
        return kBaudRateRefused;
    if (!SaveReaderBaud(newBaud))
        return kPortFailed;
    s.deck.ReloadConfig();
    return kSdtSuccess;
}

} // extern "C"
