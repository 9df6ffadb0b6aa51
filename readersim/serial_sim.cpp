// The serial reader simulator's pseudo-terminal, its link and its answering loop.
#include "readersim/serial_sim.h"

#include "readersim/frame_answer.h"
#include "platform/reader_frame.h"
#include "platform/serial_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// Plays a card reader at the far end of a pseudo-terminal. Run is the main loop: it rereads the
// settings, puts the plug in or out to match, and gathers incoming bytes in m_received, from which
// AnswerFrames cuts frames for Answer to reply to through Send. All of this happens on the thread
// that calls Run, so the waits in Answer and Send also hold up reading. A negative m_master means
// unplugged, and AnswerFrames tests it again after each frame because Answer may pull the plug.
constexpr auto kConfigInterval = std::chrono::milliseconds(50);
constexpr auto kReadSlice = std::chrono::milliseconds(20);
constexpr size_t kPaceChunk = 32;

// How long bytes take on the line at a rate (start bit, eight data bits, stop bit).
std::chrono::microseconds WireTime(size_t bytes, unsigned rate)
{
    // Ten bits a byte: at 115200 baud, 32 bytes take 320,000,000 / 115200 = 2777 microseconds. The
    // rate must not be zero.
    return std::chrono::microseconds(bytes * 10 * 1'000'000 / rate);
}

// Points the link at the terminal in one step; false when something that is no link
// stands at the link's place.
bool PointLink(const std::string& link, const std::string& terminal)
{
    struct stat status {};
    // lstat looks at the link itself, so a link whose old terminal is gone still counts as a link
    // and may be replaced.
    if (::lstat(link.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
        std::fprintf(stderr, "readersim-serial: %s exists and is no link; not replacing it\n", link.c_str());
        return false;
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(link).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    // The new link is made under another name and renamed over the old one, so the path never goes
    // missing in between. A leftover temporary is removed first because symlink refuses an
    // existing name.
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(terminal.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0) {
        std::perror(("readersim-serial: " + link).c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

SerialReaderSim::SerialReaderSim(std::string linkPath, PlugEvent onPlug)
    : m_linkPath(std::move(linkPath)), m_onPlug(std::move(onPlug))
{
}

SerialReaderSim::~SerialReaderSim()
{
    PullPlug();
}

bool SerialReaderSim::PlugIn()
{
    char name[64] = {};
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        std::perror("readersim-serial: pseudo-terminal");
        // Closes whatever was opened so far; m_plugged is still false, so no link is removed and
        // no event sent.
        PullPlug();
        return false;
    }
    const std::string terminal = name;
    m_slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const unsigned rate = IsLineRate(m_deck.config().baud) ? m_deck.config().baud : kDefaultLineRate;
    if (m_slave < 0 || !MakeRawLine(m_slave, rate) || !PointLink(m_linkPath, terminal)) {
        PullPlug();
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Bytes left from before an unplugging must not run into the first frame of this connection.
    m_received.clear();
    m_plugged = true;
    if (m_onPlug)
        m_onPlug(terminal);
    return true;
}

void SerialReaderSim::PullPlug()
{
    // Works from a half-open state and may be called twice: the link goes and the event fires only
    // if the plug was in.
    const bool wasIn = m_plugged;
    if (wasIn)
        ::unlink(m_linkPath.c_str());
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master); // the station's open end hangs up
    m_slave = -1;
    m_master = -1;
    m_plugged = false;
    if (wasIn && m_onPlug)
        m_onPlug({});
}

bool SerialReaderSim::Run(const std::atomic<bool>& stop)
{
    auto nextLook = LineClock::now();
    while (!stop) {
        if (LineClock::now() >= nextLook) {
            m_deck.ReloadConfig();
            const ReaderConfig& config = m_deck.config();
            // After a pull during a read the plug stays out until the setting is gone; the same
            // pass can then plug in again.
            if (!config.unplugDuringRead)
                m_pulledDuringRead = false;
            const bool wanted = config.attached && !m_pulledDuringRead;
            if (wanted && m_master < 0 && !PlugIn())
                return false;
            if (!wanted && m_master >= 0)
                PullPlug();
            nextLook = LineClock::now() + kConfigInterval;
        }
        if (m_master < 0) {
            std::this_thread::sleep_for(kReadSlice);
            continue;
        }
        if (ReadAvailable(m_master, m_received, LineClock::now() + kReadSlice) == LineError::None)
            AnswerFrames();
    }
    return true;
}

void SerialReaderSim::AnswerFrames()
{
    size_t used = 0;
    while (m_master >= 0) {
        const std::span<const uint8_t> rest = std::span<const uint8_t>(m_received).subspan(used);
        const FrameScan scan = ScanFrame(rest);
        if (scan.kind == FrameScanKind::Waiting) {
            // Drops the bytes before a possible frame start and keeps the unfinished rest for the
            // next read.
            used += scan.begin;
            break;
        }
        const std::span<const uint8_t> frame = rest.subspan(scan.begin, scan.end - scan.begin);
        // A good frame is consumed to its end, a bad one only by its first byte, so that a real
        // frame starting inside it is still found. With begin 3 and end 20, that is 20 bytes or 4.
        used += scan.kind == FrameScanKind::Frame ? scan.end : scan.begin + 1;
        Answer(frame, scan.kind == FrameScanKind::Frame);
    }
    // Erasing waits until here because the spans given to Answer point into m_received.
    if (m_master >= 0)
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(used));
}

void SerialReaderSim::Answer(std::span<const uint8_t> frame, bool checksumHolds)
{
    m_deck.ReloadConfig();
    const unsigned rate = m_deck.config().baud;
    // A reader at another rate than the line's hears noise and keeps quiet.
    if (!IsLineRate(rate) || LineRateOf(m_master) != rate)
        return;
    // The command takes its time on the wire before the reader has all of it.
    std::this_thread::sleep_for(WireTime(frame.size(), rate));
    const FrameAnswer answer =
        checksumHolds ? AnswerCommand(m_deck, frame.subspan(kFrameHeaderSize, frame.size() - kFrameOverhead))
                      : AnswerBadChecksum();
    const ReaderConfig& config = m_deck.config();
    std::this_thread::sleep_for(std::chrono::milliseconds(config.answerDelayMs));
    // AnswerCommand has already run, so silence holds back the reply but not what the command did
    // to the deck.
    if (config.answer == SerialAnswer::Silent)
        return;
    // Noise leaves out the first preamble byte, so it cannot look like the start of a frame.
    if (config.noiseBytes > 0 && !Send(RandomBytes(size_t(config.noiseBytes), true), rate))
        return;
    std::vector<uint8_t> bytes = BuildReplyFrame(answer.reply);
    if (config.answer == SerialAnswer::Garbage)
        bytes = RandomBytes(bytes.size(), false);
    if (answer.cardRead && config.unplugDuringRead) {
        Send(std::span(bytes).first(bytes.size() / 2), rate);
        m_pulledDuringRead = true;
        PullPlug();
        return;
    }
    // The new rate is saved only once the whole reply has gone out at the old one, which the
    // station is still using.
    if (Send(bytes, rate) && answer.newRate)
        SaveReaderBaud(*answer.newRate);
}

bool SerialReaderSim::Send(std::span<const uint8_t> bytes, unsigned rate)
{
    // Each chunk is timed from this one start, so late wake-ups do not add up. At 115200 baud, 100
    // bytes go as 32, 32, 32 and 4, the last 8680 microseconds after the start.
    const auto start = LineClock::now();
    for (size_t sent = 0; sent < bytes.size();) {
        const size_t chunk = std::min(kPaceChunk, bytes.size() - sent);
        // A chunk goes out once its last byte would have crossed the line.
        std::this_thread::sleep_until(start + WireTime(sent + chunk, rate));
        if (WriteAll(m_master, bytes.subspan(sent, chunk), LineClock::now() + std::chrono::seconds(1)) !=
            LineError::None)
            return false;
        sent += chunk;
    }
    return true;
}

std::vector<uint8_t> SerialReaderSim::RandomBytes(size_t count, bool avoidPreamble)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        do
            b = static_cast<uint8_t>(byte(m_random));
        while (avoidPreamble && b == kFramePreamble[0]);
    }
    return bytes;
}
