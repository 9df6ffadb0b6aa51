// Not a test: prints how long one read (find, select, read of text and photo) takes through
// the station's serial driver on the frame simulator at 115200 bps, beside the line's
// floor: the three commands and their answers on the wire, ten bits a byte. The simulator
// paces its answers as the line would and takes each command's own time on the wire
// before answering. Goal: at most 1.2 x the floor, plus the simulator's answer delay once
// for each of the three answers.
//   bench_serial_read [reads] [answer-delay-ms]    (defaults 20 and 0; 20 ms is also run)
#include "simulator_thread.h"

#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "platform/profile.h"
#include "platform/sdtapi.h"
#include "tamsik/serial_reader.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr unsigned kRate = 115200;
constexpr double kGoalRatio = 1.2;

// The bytes of one read on the wire: three command frames and their answers.
size_t ReadWireBytes()
{
    const size_t command = BuildCommandFrame(kFindCard).size();
    const size_t find = kFrameOverhead + 3 + 4;
    const size_t select = kFrameOverhead + 3 + 8;
    const size_t read = kFrameOverhead + 3 + 4 + kTextSize + kPhotoSize;
    return 3 * command + find + select + read;
}

void LayOn(const std::string& card, int answerDelayMs)
{
    const std::string ini = "reader-sim/reader.ini";
    WritePrivateProfileString("Reader", "Card", card.c_str(), ini.c_str());
    WritePrivateProfileString("Reader", "AnswerDelay", std::to_string(answerDelayMs).c_str(), ini.c_str());
}

// The median time of one read in milliseconds, or a negative number when a read failed.
double MedianReadMs(SerialReader& reader, int reads, int answerDelayMs)
{
    std::vector<double> times;
    for (int i = 0; i < reads; ++i) {
        LayOn(i % 2 == 0 ? "a" : "b", answerDelayMs);
        std::vector<uint8_t> info;
        CardData card;
        const auto start = std::chrono::steady_clock::now();
        const bool read = reader.FindCard(info) == kSdtCardPresent && reader.SelectCard(info) == kSdtSuccess &&
                          reader.ReadCard(card) == kSdtSuccess;
        const auto end = std::chrono::steady_clock::now();
        if (!read || card.text.size() != kTextSize) {
            std::printf("read %d failed: %s\n", i + 1, reader.StateText().c_str());
            return -1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<int> delays = {0, 20};
    if (argc > 2)
        delays = {std::max(0, std::atoi(argv[2]))};

    TempDir dir(true);
    const std::vector<DemoCard> deck = DemoDeck();
    std::filesystem::create_directories("reader-sim/cards");
    for (const auto& [name, person] : {std::pair{"a", 0}, std::pair{"b", 1}}) {
        const DemoCard& card = deck.at(size_t(person));
        if (const std::string error = WriteCard(QString("reader-sim/cards/") + name, card.fields, DrawPortrait(card.portrait));
            !error.empty()) {
            std::printf("cannot make the cards: %s\n", error.c_str());
            return 1;
        }
    }
    LayOn("", 0);
    SimulatorThread simulator;
    if (!WaitFor([] { return std::filesystem::is_symlink(kDefaultSimLink); })) {
        std::printf("the simulator did not come up\n");
        return 1;
    }
    SerialReaderOptions options;
    options.device = kDefaultSimLink;
    options.baud = kRate;
    SerialReader reader(options);
    std::vector<uint8_t> number;
    if (reader.ModuleNumber(number) != kSdtSuccess) {
        std::printf("no reader: %s\n", reader.StateText().c_str());
        return 1;
    }

    const size_t bytes = ReadWireBytes();
    const double floorMs = bytes * 10.0 * 1000.0 / kRate;
    std::printf("one read at %u bps: %zu bytes on the wire, floor %.1f ms; median of %d reads\n", kRate, bytes, floorMs,
                reads);
    bool met = true;
    for (const int delay : delays) {
        const double ms = MedianReadMs(reader, reads, delay);
        if (ms < 0)
            return 1;
        const double goal = kGoalRatio * floorMs + 3 * delay;
        met = met && ms <= goal;
        std::printf("  answer delay %3d ms: %.1f ms, %.3f x the floor (%.1f ms over floor + delays), goal %.1f ms: %s\n",
                    delay, ms, ms / floorMs, ms - floorMs - 3 * delay, goal, ms <= goal ? "met" : "MISSED");
    }
    return met ? 0 : 2;
}
