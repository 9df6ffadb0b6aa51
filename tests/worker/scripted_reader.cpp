// The scripted reader's calls.
#include "scripted_reader.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "tamsik/read_cycle.h"

#include <algorithm>
#include <cstring>

namespace {

// Not a connection failure (10 or more): the display and the port stay as they are.
constexpr int kEndOfScriptResult = 0x91;

std::vector<ScriptedPoll> g_script;
size_t g_next = 0;
ScriptedPoll g_current;
EventLog* g_log = nullptr;
DisplayState* g_display = nullptr;
ReadRunState* g_run = nullptr;

void Log(const std::string& call)
{
    if (g_display->m_lock.try_lock())
        g_display->m_lock.unlock();
    else
        g_log->Add("LOCK HELD during " + call);
    g_log->Add(call);
}

int OpenPort(int port)
{
    Log("open " + std::to_string(port));
    // Looks at the coming entry without using it up: if its open result is a failure, every retry
    // fails the same way until GetSAMID moves on. Past the end, opening succeeds.
    return g_next < g_script.size() ? g_script[g_next].open : kSdtSuccess;
}

int ClosePort(int port)
{
    Log("close " + std::to_string(port));
    return kSdtSuccess;
}

int GetSAMID(int, unsigned char*, int)
{
    Log("sam");
    if (g_next == g_script.size()) {
        g_log->Add("end of script");
        if (g_run)
            g_run->RequestStop();
        return kEndOfScriptResult;
    }
    g_current = g_script[g_next++];
    return g_current.sam;
}

int StartFindIDCard(int, unsigned char*, int)
{
    Log("find");
    return g_current.find;
}

int SelectIDCard(int, unsigned char*, int)
{
    Log("select");
    return g_current.select;
}

int ReadBaseMsg(int, unsigned char* text, unsigned int* textLength, unsigned char* photo,
                unsigned int* photoLength, int)
{
    Log("read");
    // The copy is capped at kTextSize to protect the caller's buffer, but the length reported is
    // the script's full size. A shorter text leaves the rest of the buffer untouched.
    std::memcpy(text, g_current.text.data(), std::min<size_t>(g_current.text.size(), kTextSize));
    *textLength = static_cast<unsigned int>(g_current.text.size());
    std::memcpy(photo, g_current.photo.data(), std::min<size_t>(g_current.photo.size(), kPhotoSize));
    *photoLength = static_cast<unsigned int>(g_current.photo.size());
    return g_current.read;
}

int Unused(int, unsigned int*) { return 0; }
int UnusedSet(int, unsigned int, unsigned int) { return 0; }

// Writes the bitmap beside the photo file, as the real decoder does, when it succeeds.
int DecodePhoto(const char* wltPath, int kind)
{
    Log("decode " + std::to_string(kind));
    if (g_current.decode == 1) {
        std::string bmp(wltPath);
        // Swaps the last three characters, so "a.wlt" becomes "a.bmp"; the path must have at least
        // three.
        bmp.replace(bmp.size() - 3, 3, "bmp");
        WriteFileAtomic(bmp, "BM-photo");
    }
    return g_current.decode;
}

} // namespace

ScriptedPoll CardPoll(const std::string& text)
{
    ScriptedPoll poll;
    poll.find = kSdtCardPresent;
    poll.text = text;
    return poll;
}

std::string MakeCardText(const char* nameUtf8, const char* idNumber)
{
    std::string text(kTextSize, '\0');
    auto put = [&text](size_t offset, const char* utf8) {
        const std::u16string units = Ucs2FromUtf8(utf8);
        for (size_t i = 0; i < units.size(); ++i) {
            // Low byte first: "1" (U+0031) at offset 30 becomes 0x31 at 30 and 0x00 at 31. Offsets
            // count bytes, two per character, and fields not filled stay zero.
            text[offset + 2 * i] = static_cast<char>(units[i] & 0xFF);
            text[offset + 2 * i + 1] = static_cast<char>(units[i] >> 8);
        }
    };
    put(0, nameUtf8);
    put(30, "1");
    put(32, "01");
    put(36, "19900101");
    put(122, idNumber);
    return text;
}

void LoadScript(std::vector<ScriptedPoll> script, EventLog* log, DisplayState* display, ReadRunState* run)
{
    g_run = run;
    g_script = std::move(script);
    g_next = 0;
    g_current = ScriptedPoll{};
    g_log = log;
    g_display = display;
}

const ReaderInterface& ScriptedReader()
{
    // Static, so the pointer handed to the worker stays valid after the caller returns.
    static const ReaderInterface reader{OpenPort,     ClosePort,   GetSAMID, StartFindIDCard, SelectIDCard,
                                        ReadBaseMsg, Unused,      UnusedSet, DecodePhoto};
    return reader;
}
