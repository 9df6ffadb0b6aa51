// The serial line through termios, poll and non-blocking reads and writes.
#include "platform/serial_line.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace {

struct RateSpeed {
    unsigned rate;
    speed_t speed;
};

constexpr RateSpeed kSpeeds[] = {
    {115200, B115200}, {57600, B57600}, {38400, B38400}, {19200, B19200}, {9600, B9600},
};

speed_t SpeedOf(unsigned rate)
{
    for (const RateSpeed& s : kSpeeds)
        if (s.rate == rate)
            return s.speed;
    return B0;
}

int MillisecondsUntil(LineClock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LineClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

LineError OpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO: return LineError::Missing; // EIO: a legacy port with no chip behind it
    case EACCES:
    case EPERM: return LineError::NoPermission;
    case EBUSY:
    case EWOULDBLOCK: return LineError::Busy;
    default: return LineError::NotSerial;
    }
}

} // namespace

LineError ReadAvailable(int fd, std::vector<uint8_t>& into, LineClock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return LineError::Timeout;
        if (ready < 0 || (p.revents & POLLNVAL))
            return LineError::Unplugged;
        if (p.revents & POLLIN) {
            uint8_t buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.insert(into.end(), buffer, buffer + n);
                return LineError::None;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // 0 with at least one byte asked for (VMIN 1): the other end hung up.
            return LineError::Unplugged;
        }
        if (p.revents & (POLLHUP | POLLERR))
            return LineError::Unplugged;
    }
}

LineError WriteAll(int fd, std::span<const uint8_t> bytes, LineClock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(size_t(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return LineError::Unplugged; // EIO, ENXIO, ENODEV: the device went away
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (ready == 0)
            return LineError::Timeout;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return LineError::Unplugged;
    }
    return LineError::None;
}

bool IsLineRate(unsigned rate)
{
    return SpeedOf(rate) != B0;
}

unsigned LineRateOf(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return 0;
    const speed_t speed = ::cfgetospeed(&settings);
    for (const RateSpeed& s : kSpeeds)
        if (s.speed == speed)
            return s.rate;
    return 0;
}

bool MakeRawLine(int fd, unsigned rate)
{
    termios settings{};
    if (!IsLineRate(rate) || ::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS | HUPCL);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With at least one byte wanted, a read of nothing means a hang-up, never "no data yet"
    // (the descriptor is non-blocking, so an empty line answers EAGAIN).
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, SpeedOf(rate));
    ::cfsetospeed(&settings, SpeedOf(rate));
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

SerialLine::~SerialLine()
{
    Close();
}

LineError SerialLine::Open(const std::string& path, unsigned rate)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenError(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return LineError::Busy;
    }
    if (!::isatty(fd) || !MakeRawLine(fd, rate)) {
        const LineError error = ::isatty(fd) ? OpenError(errno) : LineError::NotSerial;
        ::close(fd);
        return error;
    }
    ::tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    m_rate = rate;
    m_path = path;
    return LineError::None;
}

void SerialLine::Close()
{
    if (m_fd >= 0)
        ::close(m_fd); // also drops the lock
    m_fd = -1;
}

bool SerialLine::SetRate(unsigned rate)
{
    if (m_fd < 0 || !MakeRawLine(m_fd, rate))
        return false;
    m_rate = rate;
    return true;
}

void SerialLine::DropInput()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

LineError SerialLine::Write(std::span<const uint8_t> bytes, LineClock::time_point deadline)
{
    return m_fd < 0 ? LineError::Unplugged : WriteAll(m_fd, bytes, deadline);
}

LineError SerialLine::Read(std::vector<uint8_t>& into, LineClock::time_point deadline)
{
    return m_fd < 0 ? LineError::Unplugged : ReadAvailable(m_fd, into, deadline);
}
