// The serial reader driver: frames out, answers in, a deadline on every wait.
#include "tamsik/serial_reader.h"

#include "platform/reader_status.h"
#include "platform/sdtapi.h"
#include "tamsik/serial_devices.h"

#include <cstdio>

namespace {

constexpr size_t kModuleNumberMax = kSamIdSize;
constexpr size_t kFindData = 4;
constexpr size_t kSelectData = 8;
constexpr size_t kReadHeader = 4; // the text and photo lengths, two bytes each
constexpr size_t kReadDataMax = kReadHeader + kTextSize + kPhotoSize;
constexpr uint8_t kNoCardStatus = 0x80;
constexpr uint8_t kSelectFailedStatus = 0x81;
constexpr uint8_t kSuccessStatus = kSdtSuccess;
constexpr uint8_t kFoundStatus = kSdtCardPresent;

// The time bytes take on the line: a start bit, eight data bits and a stop bit each.
int WireMs(size_t bytes, unsigned rate)
{
    return static_cast<int>((bytes * 10 * 1000 + rate - 1) / rate);
}

unsigned BigEndian16(const std::vector<uint8_t>& bytes, size_t at)
{
    return unsigned{bytes[at]} << 8 | bytes[at + 1];
}

std::string Format(const char* format, const std::string& text)
{
    char line[160];
    std::snprintf(line, sizeof line, format, text.c_str());
    return line;
}

} // namespace

SerialReader::SerialReader(SerialReaderOptions options) : m_options(std::move(options)), m_path(m_options.device)
{
}

int SerialReader::Open()
{
    if (m_line.IsOpen())
        return kSdtSuccess;
    if (m_options.device != kAutoDevice)
        return OpenAt(m_options.device, m_options.baud);
    if (m_autoFound && OpenAt(m_path, m_options.baud) == kSdtSuccess)
        return kSdtSuccess;
    return FindAutoDevice();
}

void SerialReader::Close()
{
    m_line.Close();
}

int SerialReader::OpenAt(const std::string& path, unsigned rate)
{
    m_path = path;
    const LineError error = m_line.Open(path, rate);
    return error == LineError::None ? kSdtSuccess : Fail(error);
}

int SerialReader::FindAutoDevice()
{
    m_autoFound = false;
    const std::string last = m_path;
    for (const std::string& path : MatchingSerialDevices(m_options.autoPatterns)) {
        if (m_line.Open(path, m_options.baud) != LineError::None)
            continue;
        m_path = path;
        if (Answers()) {
            m_autoFound = true;
            return kSdtSuccess;
        }
        m_line.Close();
    }
    m_path = last; // a reader that went away is named by the device it was on
    return Fail(LineError::Missing);
}

bool SerialReader::Answers()
{
    return Transact(kModuleStatus, {}, kSuccessStatus, 0, 0, m_options.probeMs).answered;
}

unsigned SerialReader::FindOtherRate()
{
    const unsigned own = m_line.Rate();
    unsigned found = 0;
    for (unsigned rate : kLineRates) {
        if (rate == own)
            continue;
        if (!m_line.SetRate(rate))
            break;
        if (Answers()) {
            found = rate;
            break;
        }
    }
    m_line.SetRate(own);
    return found;
}

Exchanged SerialReader::Transact(ReaderCommand command, std::span<const uint8_t> data, uint8_t okStatus,
                                 size_t okData, size_t longestData, int answerMs)
{
    if (const int opened = Open(); opened != kSdtSuccess)
        return {false, opened, {}};
    m_line.DropInput();
    const std::vector<uint8_t> frame = BuildCommandFrame(command, data);
    const size_t wireBytes = frame.size() + kFrameOverhead + 3 + longestData;
    const auto deadline =
        LineClock::now() + std::chrono::milliseconds(WireMs(wireBytes, m_line.Rate()) + answerMs);
    if (const LineError error = m_line.Write(frame, deadline); error != LineError::None)
        return {false, Fail(error), {}};

    std::vector<uint8_t> received;
    bool heard = false;
    for (;;) {
        const LineError error = m_line.Read(received, deadline);
        if (error == LineError::Timeout)
            return {false, heard ? Fail(SerialState::Garbage, kLineGarbage) : Fail(SerialState::NoAnswer, kLineNoAnswer),
                    {}};
        if (error != LineError::None)
            return {false, Fail(error), {}};
        heard = true;
        size_t used = 0;
        for (;;) {
            const FrameScan scan = ScanFrame(std::span<const uint8_t>(received).subspan(used));
            if (scan.kind == FrameScanKind::Waiting) {
                used += scan.begin;
                break;
            }
            if (scan.kind == FrameScanKind::BadChecksum) {
                used += scan.begin + 1;
                continue;
            }
            std::optional<ReaderReply> reply = ParseReply(scan.payload);
            used += scan.end;
            const size_t size = reply ? reply->data.size() : 0;
            if (reply && size <= longestData && (reply->sw3 != okStatus || size >= okData)) {
                m_answeredBefore = true;
                return {true, reply->sw3, std::move(*reply)};
            }
        }
        received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(used));
    }
}

int SerialReader::Answered(const Exchanged& answer, uint8_t okStatus, int usual)
{
    if (!answer.answered)
        return answer.result;
    if (answer.result == okStatus || answer.result == usual) {
        m_state = SerialState::Ready;
    } else {
        m_state = SerialState::ReaderStatus;
        m_status = static_cast<uint8_t>(answer.result);
    }
    return answer.result;
}

int SerialReader::Fail(SerialState state, int result)
{
    m_state = state;
    return result;
}

int SerialReader::Fail(LineError error)
{
    switch (error) {
    case LineError::None:
    case LineError::Timeout: return Fail(SerialState::NoAnswer, kLineNoAnswer);
    case LineError::Missing:
        // A device gone that had a reader answering on it is that reader unplugged.
        if (m_answeredBefore)
            return Fail(SerialState::Unplugged, kLineUnplugged);
        return Fail(SerialState::NoDevice, kLineOpenFailed);
    case LineError::NoPermission: return Fail(SerialState::NoPermission, kLineOpenFailed);
    case LineError::Busy: return Fail(SerialState::Busy, kLineOpenFailed);
    case LineError::NotSerial: return Fail(SerialState::NotSerial, kLineOpenFailed);
    case LineError::Unplugged:
        m_line.Close();
        m_autoFound = false;
        return Fail(SerialState::Unplugged, kLineUnplugged);
    }
    return kLineOpenFailed;
}

int SerialReader::ModuleNumber(std::vector<uint8_t>& number)
{
    const Exchanged answer = Transact(kModuleNumber, {}, kSuccessStatus, 1, kModuleNumberMax, m_options.answerMs);
    if (answer.result == kLineNoAnswer || answer.result == kLineGarbage) {
        const SerialState silent = m_state;
        if (const unsigned other = FindOtherRate()) {
            m_otherRate = other;
            return Fail(SerialState::WrongRate, kLineWrongRate);
        }
        if (m_line.IsOpen())
            m_state = silent;
        return answer.result;
    }
    if (answer.answered && answer.result == kSuccessStatus)
        number = answer.reply.data;
    return Answered(answer, kSuccessStatus);
}

int SerialReader::FindCard(std::vector<uint8_t>& info)
{
    const Exchanged answer = Transact(kFindCard, {}, kFoundStatus, kFindData, kFindData, m_options.answerMs);
    if (answer.answered && answer.result == kFoundStatus)
        info = answer.reply.data;
    return Answered(answer, kFoundStatus, kNoCardStatus);
}

int SerialReader::SelectCard(std::vector<uint8_t>& info)
{
    const Exchanged answer = Transact(kSelectCard, {}, kSuccessStatus, kSelectData, kSelectData, m_options.answerMs);
    if (answer.answered && answer.result == kSuccessStatus)
        info = answer.reply.data;
    return Answered(answer, kSuccessStatus, kSelectFailedStatus);
}

int SerialReader::ReadCard(CardData& card)
{
    const Exchanged answer =
        Transact(kReadTextAndPhoto, {}, kSuccessStatus, kReadHeader, kReadDataMax, m_options.answerMs);
    if (answer.answered && answer.result == kSuccessStatus) {
        const std::vector<uint8_t>& data = answer.reply.data;
        const size_t textSize = BigEndian16(data, 0);
        const size_t photoSize = BigEndian16(data, 2);
        if (textSize > kTextSize || photoSize > kPhotoSize || data.size() != kReadHeader + textSize + photoSize)
            return Fail(SerialState::Garbage, kLineGarbage);
        const auto text = data.begin() + kReadHeader;
        card.text.assign(text, text + static_cast<std::ptrdiff_t>(textSize));
        card.photo.assign(text + static_cast<std::ptrdiff_t>(textSize), data.end());
    }
    return Answered(answer, kSuccessStatus);
}

Exchanged SerialReader::Exchange(ReaderCommand command, std::span<const uint8_t> data, size_t longestData)
{
    Exchanged answer = Transact(command, data, kSuccessStatus, 0, longestData, m_options.answerMs);
    Answered(answer, kSuccessStatus);
    return answer;
}

int SerialReader::CurrentRate(unsigned& rate)
{
    Close();
    if (Open() != kSdtSuccess)
        return kSdtBaudOpenFailed;
    if (Answers()) {
        rate = m_line.Rate();
        return kSdtSuccess;
    }
    if (const unsigned other = FindOtherRate()) {
        rate = other;
        return kSdtSuccess;
    }
    return kSdtBaudLinkUnusable;
}

int SerialReader::SetRate(unsigned current, unsigned wanted)
{
    const std::optional<ReaderCommand> command = SetRateCommand(wanted);
    if (!command)
        return kSdtBaudOpenFailed;
    if (!IsLineRate(current))
        return kSdtBaudMismatch;
    Close();
    const unsigned configured = m_options.baud;
    m_options.baud = current;
    const int opened = Open();
    m_options.baud = configured;
    if (opened != kSdtSuccess)
        return kSdtBaudOpenFailed;
    if (!Answers())
        return FindOtherRate() ? kSdtBaudMismatch : kSdtBaudTimeout;
    const Exchanged answer = Transact(*command, {}, kSuccessStatus, 0, 0, m_options.answerMs);
    if (!answer.answered || answer.result != kSuccessStatus)
        return kSdtBaudTimeout;
    // The reader answers at the old rate, then listens at the new one.
    if (!m_line.SetRate(wanted) || !Answers())
        return kSdtBaudTimeout;
    m_options.baud = wanted;
    return kSdtSuccess;
}

std::string SerialReader::StateText() const
{
    switch (m_state) {
    case SerialState::Ready: return {};
    case SerialState::NoDevice:
        if (m_options.device == kAutoDevice)
            return "未找到读卡器（速率 " + std::to_string(m_options.baud) + "）";
        return Format("找不到串口 %s", m_path);
    case SerialState::NoPermission: return "串口无权限，需加入 dialout 组";
    case SerialState::Busy: return Format("串口 %s 正被其他程序使用", m_path);
    case SerialState::NotSerial: return Format("%s 不是串口设备", m_path);
    case SerialState::NoAnswer: return Format("读卡器无应答（%s）", m_path);
    case SerialState::Garbage: return Format("读卡器应答有误（%s）", m_path);
    case SerialState::WrongRate:
        return "读卡器速率 " + std::to_string(m_otherRate) + "，设置 " + std::to_string(m_options.baud);
    case SerialState::Unplugged: return Format("读卡器已断开（%s）", m_path);
    case SerialState::ReaderStatus: return "读卡器：" + ReaderStatusText(m_status);
    }
    return {};
}
