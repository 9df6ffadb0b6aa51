// The simulated reader's answers, command by command.
#include "readersim/frame_answer.h"

#include "platform/reader_status.h"
#include "platform/sdtapi.h"

namespace {

constexpr size_t kFindData = 4;
constexpr size_t kSelectData = 8;

uint8_t Code(ReaderStatus status)
{
    return static_cast<uint8_t>(status);
}

FrameAnswer Status(ReaderStatus status)
{
    return {{0, 0, Code(status), {}}, std::nullopt, false};
}

FrameAnswer Injected(int code)
{
    return {{0, 0, static_cast<uint8_t>(code), {}}, std::nullopt, false};
}

FrameAnswer Success(std::vector<uint8_t> data, ReaderStatus status = ReaderStatus::Success)
{
    return {{0, 0, Code(status), std::move(data)}, std::nullopt, false};
}

void AppendBigEndian16(std::vector<uint8_t>& bytes, size_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

// The read's data: both lengths, the text block, the photo padded with zero bytes to its
// full 1024 (the photo format's decoder reads no further than its data).
std::vector<uint8_t> ReadData(const StoredCard& card)
{
    std::vector<uint8_t> data;
    AppendBigEndian16(data, kTextSize);
    AppendBigEndian16(data, kPhotoSize);
    data.insert(data.end(), card.text.begin(), card.text.end());
    data.insert(data.end(), card.photo.begin(), card.photo.end());
    data.resize(4 + kTextSize + kPhotoSize, 0);
    return data;
}

FrameAnswer Read(ReaderDeck& deck)
{
    if (deck.config().readResult)
        return Injected(*deck.config().readResult);
    const std::optional<StoredCard> card = deck.Read();
    if (!card)
        return Status(ReaderStatus::ReadFailed);
    FrameAnswer answer = Success(ReadData(*card));
    answer.cardRead = true;
    return answer;
}

FrameAnswer LatestAddress(const ReaderDeck& deck)
{
    if (deck.config().addressResult)
        return Injected(*deck.config().addressResult);
    const std::optional<std::string> address = deck.LatestAddress();
    if (!address)
        return Status(ReaderStatus::ReadFailed);
    if (address->empty())
        return Status(ReaderStatus::NoContent);
    return Success({address->begin(), address->end()});
}

} // namespace

FrameAnswer AnswerCommand(ReaderDeck& deck, std::span<const uint8_t> payload)
{
    const std::optional<ParsedCommand> parsed = ParseCommand(payload);
    if (!parsed)
        return Status(ReaderStatus::LengthError);
    const ReaderCommand command = parsed->command;
    // No command here carries data.
    if (!parsed->data.empty())
        return Status(ReaderStatus::LengthError);
    if (command == kModuleStatus || command == kModuleNumber || command == kFindCard)
        deck.BeginPoll();
    const ReaderConfig& config = deck.config();

    if (command == kResetModule)
        return Status(ReaderStatus::Success);
    if (command == kModuleStatus || command == kModuleNumber) {
        if (config.samResult)
            return Injected(*config.samResult);
        if (command == kModuleStatus)
            return Status(ReaderStatus::Success);
        return Success({std::begin(kSimulatedSamId), std::end(kSimulatedSamId)});
    }
    if (command == kFindCard) {
        if (config.findResult)
            return Injected(*config.findResult);
        return deck.Find() ? Success(std::vector<uint8_t>(kFindData, 0), ReaderStatus::CardFound)
                           : Status(ReaderStatus::FindFailed);
    }
    if (command == kSelectCard) {
        if (config.selectResult)
            return Injected(*config.selectResult);
        return deck.Select() ? Success(std::vector<uint8_t>(kSelectData, 0)) : Status(ReaderStatus::SelectFailed);
    }
    if (command == kReadTextAndPhoto)
        return Read(deck);
    if (command == kReadLatestAddress)
        return LatestAddress(deck);
    if (const std::optional<unsigned> rate = RateOfCommand(command)) {
        FrameAnswer answer = Status(ReaderStatus::Success);
        answer.newRate = rate;
        return answer;
    }
    return Status(ReaderStatus::CommandError);
}

FrameAnswer AnswerBadChecksum()
{
    return Status(ReaderStatus::ChecksumError);
}
