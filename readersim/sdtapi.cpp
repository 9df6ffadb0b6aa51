// The simulated card reader behind the reader's C interface. It serves the stored cards
// of reader-sim/ (see reader_config.h) and behaves as a reader does towards its caller:
// a port must be opened (or the call asked to open it) before the reader answers; a
// card lying on the reader is found, selected and read once, and is found again only
// after it has been taken off and laid on again; reader.ini is reread when a poll
// begins (SDT_OpenPort, SDT_GetSAMID) and by the baud-rate calls.
#include "platform/sdtapi.h"

#include "readersim/deck_clock.h"
#include "platform/files.h"
#include "readersim/reader_config.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Codes of this reader beyond the ones the caller tests.
constexpr int kPortFailed = 0x01;     // port cannot be opened, or no reader answers on it
constexpr int kNoCard = 0x80;         // no card in the field
constexpr int kSelectFailed = 0x81;
constexpr int kReadFailed = 0x41;
constexpr int kBaudTimeout = kSdtBaudTimeout;
constexpr int kBaudRateRefused = 0x03;

constexpr uint32_t kRates[] = {115200, 57600, 38400, 19200, 9600};

// The security module's id, as the reader reports it.
constexpr unsigned char kSamId[16] = {0x05, 0x00, 0x01, 0x00, 0x20, 0x25, 0x01, 0x01,
                                      0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};

struct ReaderState {
    std::mutex lock;
    std::set<int> openPorts;
    ReaderConfig config;
    std::string card;    // name of the card on the reader, empty for none
    std::string layOnId; // tells one laying-on of a card from the next
    bool selected = false;
    bool read = false; // this laying-on has been read
    int deckCycle = 0; // the Cycle value the deck clock was started with
    std::chrono::steady_clock::time_point deckStart;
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

// The card lying on the reader now and the identity of its laying-on.
void FindCardOnReader(ReaderState& s, std::string& card, std::string& layOnId)
{
    if (s.config.cycleSeconds <= 0) {
        s.deckCycle = 0;
        card = s.config.card;
        layOnId = card;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (s.deckCycle != s.config.cycleSeconds) {
        s.deckCycle = s.config.cycleSeconds;
        s.deckStart = now;
    }
    const std::vector<std::string> deck = ListDeck();
    const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.deckStart).count();
    const DeckPosition position = DeckPositionAt(elapsedMs, s.deckCycle, static_cast<int>(deck.size()));
    card = position.card < 0 ? std::string() : deck[size_t(position.card)];
    layOnId = card + "#" + std::to_string(position.layOn);
}

// Rereads reader.ini and notices a card laid on or taken off since the last poll.
void BeginPoll(ReaderState& s)
{
    s.config = LoadReaderConfig();
    std::string card;
    std::string layOnId;
    FindCardOnReader(s, card, layOnId);
    const std::string msgPath = CardFilePath(card, "msg");
    if (msgPath.empty() || !FileExists(msgPath))
        card.clear();
    // The folder is part of the identity: the same name in another folder is another card.
    layOnId = card.empty() ? std::string() : msgPath + "|" + layOnId;
    if (layOnId != s.layOnId) {
        s.layOnId = layOnId;
        s.card = card;
        s.selected = false;
        s.read = false;
    }
}

// A reader call may go ahead: the reader is attached and the port open (or the call
// opens it itself).
bool PortReady(const ReaderState& s, int port, int ifOpen)
{
    return IsValidPort(port) && s.config.attached && (ifOpen != 0 || s.openPorts.count(port) > 0);
}

bool CardWaiting(const ReaderState& s)
{
    return !s.card.empty() && !s.read;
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
    BeginPoll(s);
    if (!IsValidPort(port) || !s.config.attached)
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
    BeginPoll(s);
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    if (s.config.samResult)
        return *s.config.samResult;
    if (samId)
        std::memcpy(samId, kSamId, sizeof kSamId);
    return kSdtSuccess;
}

int SDT_StartFindIDCard(int port, unsigned char*, int ifOpen)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    s.selected = false;
    return CardWaiting(s) ? kSdtCardPresent : kNoCard;
}

int SDT_SelectIDCard(int port, unsigned char*, int ifOpen)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    if (!PortReady(s, port, ifOpen))
        return kPortFailed;
    if (s.config.selectResult)
        return *s.config.selectResult;
    if (!CardWaiting(s))
        return kSelectFailed;
    s.selected = true;
    return kSdtSuccess;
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
    if (s.config.readResult)
        return *s.config.readResult;
    if (!CardWaiting(s) || !s.selected || !text || !photo)
        return kReadFailed;
    const auto message = ReadFileBytes(CardFilePath(s.card, "msg"));
    const auto picture = ReadFileBytes(CardFilePath(s.card, "wlt"));
    if (!message || !picture)
        return kReadFailed;
    // A card always answers with its whole text block; a short file reads as zero-filled.
    std::memset(text, 0, kTextSize);
    std::memcpy(text, message->data(), std::min<size_t>(message->size(), kTextSize));
    const size_t photoSize = std::min<size_t>(picture->size(), kPhotoSize);
    std::memcpy(photo, picture->data(), photoSize);
    SetLength(textLen, kTextSize);
    SetLength(photoLen, static_cast<unsigned int>(photoSize));
    s.selected = false;
    s.read = true;
    return kSdtSuccess;
}

int SDT_GetCOMBaud(int comPort, unsigned int* baud)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    s.config = LoadReaderConfig();
    if (comPort < 1 || comPort > 16 || !baud)
        return kSdtBaudOpenFailed;
    if (!s.config.attached)
        return kSdtBaudLinkUnusable;
    *baud = s.config.baud;
    return kSdtSuccess;
}

int SDT_SetCOMBaud(int comPort, unsigned int currentBaud, unsigned int newBaud)
{
    ReaderState& s = State();
    std::lock_guard guard(s.lock);
    s.config = LoadReaderConfig();
    if (comPort < 1 || comPort > 16)
        return kPortFailed;
    if (!s.config.attached)
        return kBaudTimeout;
    if (currentBaud != s.config.baud)
        return kSdtBaudMismatch;
    if (std::find(std::begin(kRates), std::end(kRates), newBaud) == std::end(kRates))
        return kBaudRateRefused;
    if (!SaveReaderBaud(newBaud))
        return kPortFailed;
    s.config.baud = newBaud;
    return kSdtSuccess;
}

} // extern "C"
