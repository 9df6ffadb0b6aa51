// A card laid on after a long idle time must not be blanked by the window's timed clear
// while it is being read, and its read is archived.
#include "readersim/card_fields.h"
#include "readersim/demo_deck.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "tamsik/idle_tick.h"
#include "tamsik/read_cycle.h"
#include "common/record/settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

DisplayState* g_display = nullptr;
ReadRunState* g_run = nullptr;

int Ok(int) { return kSdtSuccess; }
int Ok3(int, unsigned char*, int) { return kSdtSuccess; }
int CardPresent(int, unsigned char*, int) { return kSdtCardPresent; }

int ReadDemoCard(int, unsigned char* text, unsigned int* textLength, unsigned char* photo, unsigned int* photoLength,
                 int)
{
    const BuiltMessage message = BuildBaseMessage(DemoDeck().front().fields);
    std::memcpy(text, message.bytes.data(), message.bytes.size());
    *textLength = kBaseMessageBytes;
    std::memcpy(photo, "WLT", 3);
    *photoLength = 3;
    return kSdtSuccess;
}

// The decoder writes the bitmap; meanwhile the window's one-second timer ticks. The
// worker ends after this cycle.
int DecodeWhileTheTimerTicks(const char* wltPath, int)
{
    std::string bitmap = wltPath;
    bitmap.replace(bitmap.size() - 3, 3, "bmp");
    WriteFileAtomic(bitmap, "BM");
    OnIdleTick(*g_display, 0, 1);
    g_run->RequestStop();
    return 1;
}

const ReaderInterface kReader{Ok, Ok, Ok3, CardPresent, Ok3, ReadDemoCard, nullptr, nullptr,
                              DecodeWhileTheTimerTicks};

class SilentWindow : public ReadCycleWindow {
public:
    void PostCardFound() override {}
    void PostCardRead() override {}
    void Invalidate(const QRect&) override {}
    void Restore() override {}
    void ShowWarning(const MessageBoxCall&, std::function<void()> onClosed) override { onClosed(); }
    void AskForAttention() override {}
};

} // namespace

TEST(ClearDuringRead, ATickWhileTheCardIsReadLeavesItShownAndArchived)
{
    TempDir dir(true);
    SetSavePath(dir.dir().c_str());
    SetAutoSave(1);
    SetSound(0);
    SetClear(1);
    SetMaxCount(100);

    DisplayState display;
    g_display = &display;
    CopyGbk(display.m_record.name, sizeof display.m_record.name, GbkFromUtf8("旧卡"));
    display.m_nClearTicks = 30; // idle far longer than the clearing time
    SilentWindow window;

    ReadRunState run;
    g_run = &run;
    run.Start();
    ReadCardThread(ReadCycleContext{&kReader, &display, &window, &run, [](int) {}});

    EXPECT_EQ(std::string(display.m_record.name), GbkFromUtf8("陈晓"));
    EXPECT_TRUE(FileExists(dir.dir() + "persons.txt"));
    EXPECT_EQ(run.load(), kReadStopped);
}
