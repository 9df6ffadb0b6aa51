// The read worker's loop: one poll of the reader per cycle, and on a card the read, the
// last-read files, decoding, blacklist lookup, beep and archiving.
#include "archive.h"
#include "blacklist_file.h"
#include "file_lock.h"
#include "files.h"
#include "gbk.h"
#include "path_folders.h"
#include "read_beep.h"
#include "read_cycle.h"
#include "read_cycle_texts.h"
#include "settings.h"
#include "station_title.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

// The polling rhythm, in milliseconds.
constexpr int kIdleWait = 500;        // after an idle or failed poll
constexpr int kAfterReadWait = 400;   // after any read attempt
constexpr int kAfterDisplayWait = 10; // after a successful display update

constexpr int kConnectFailedBelow = 10; // reader results below this: the port connection failed
constexpr int kPhotoDecoded = 1;

constexpr const char* kBaseMsgFile = "basemsg.txt";
constexpr const char* kPhotoFile = "image.wlt";
constexpr const char* kBitmapFile = "image.bmp";
// Held by the station that reads into the save folder: the last-read files are one set
// per folder, so a second station there would pair one holder's text with another's photo.
constexpr const char* kStationLockFile = "station.lock";

// Lets the worker wait for the operator to close the blacklist warning.
struct WarningClosed {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
};

class ReadWorker {
public:
    explicit ReadWorker(ReadCycleContext context)
        : m_reader(*context.reader),
          m_display(*context.display),
          m_window(context.window),
          m_wait(std::move(context.wait)),
          m_archived(std::move(context.archived)),
          m_port(GetPortNumber()),
          m_interfaceKind(GetPortType() == 1 ? kInterfaceUsb : kInterfaceSerial),
          m_autoSave(GetAutoSave() == 1),
          m_failureText(ConnectFailureText(m_port, GetPortType())),
          m_savePath(GetSavePath()),
          m_baseMsgPath(m_savePath + kBaseMsgFile),
          m_photoPath(m_savePath + kPhotoFile),
          m_bitmapPath(m_savePath + kBitmapFile)
    {
    }

    int Run()
    {
        if (CreatePathFolders(m_savePath.c_str())) {
            const auto saveFolder = TakeSaveFolder();
            while (ReadRunState() == kReadRunning)
                RunCycle();
        } else if (m_window) {
            SetStatus(CreateFolderFailedText(), &DisplayState::m_rcStatus);
        }
        m_reader.ClosePort(m_port);
        // The last act: once "stopped" is seen, the window may go away.
        ReadRunState() = kReadStopped;
        return 0;
    }

private:
    // Waits, without reading, while another running station uses the save folder; the
    // status line says so. Null when stopped before it was free, or when the lock file
    // cannot be made (a folder we may not write: each write then names its failure).
    std::unique_ptr<FileLock> TakeSaveFolder()
    {
        bool told = false;
        while (ReadRunState() == kReadRunning) {
            auto lock = std::make_unique<FileLock>(m_savePath + kStationLockFile, FileLock::Wait::No);
            if (!lock->busy())
                return lock->locked() ? std::move(lock) : nullptr;
            if (!told && m_window)
                SetStatus(SaveFolderBusyText(), &DisplayState::m_rcStatus);
            told = true;
            Wait(kIdleWait);
        }
        return nullptr;
    }

    void RunCycle()
    {
        unsigned char samId[kSamIdSize] = {};
        if (!m_portOpen && m_reader.OpenPort(m_port) == kSdtSuccess)
            m_portOpen = true;
        const int sam = m_reader.GetSAMID(m_port, samId, 0);
        if (sam != kSdtSuccess) {
            if (sam < kConnectFailedBelow)
                ShowConnectFailure();
            Wait(kIdleWait);
            return;
        }
        unsigned char info[kCardInfoSize] = {};
        if (m_reader.StartFindIDCard(m_port, info, 0) != kSdtCardPresent) {
            ShowNoCard();
            Wait(kIdleWait);
            return;
        }
        ShowCardFound();
        std::memset(info, 0, sizeof info);
        // A card that cannot be selected is tried again after the idle pause, as after a
        // failed find: retried at once it would keep the reader and a core busy.
        if (m_reader.SelectIDCard(m_port, info, 0) != kSdtSuccess) {
            Wait(kIdleWait);
            return;
        }
        ReadCard();
        Wait(kAfterReadWait);
    }

    void ReadCard()
    {
        unsigned char text[kTextSize] = {};
        unsigned char photo[kPhotoSize] = {};
        unsigned int textLength = 0;
        unsigned int photoLength = 0;
        const int result = m_reader.ReadBaseMsg(m_port, text, &textLength, photo, &photoLength, 0);
        ClosePort();
        if (result != kSdtSuccess || !SaveLastReadFiles(text, textLength, photo, photoLength))
            return;

        char idNumber[sizeof(IdentityRecord::idNumber)];
        bool decodedText = false;
        {
            std::lock_guard guard(m_display.m_lock);
            decodedText = DecodeBaseMessage(m_display.m_record, text);
            std::memcpy(idNumber, m_display.m_record.idNumber, sizeof idNumber);
            // A text no layout reads is shown as nothing rather than as some other card.
            if (!decodedText)
                m_display.m_record = IdentityRecord{};
        }
        if (!decodedText) {
            SetStatus(UnknownCardText(CardKindOf(text)).c_str(), &DisplayState::m_rcCard);
            return;
        }
        const int decoded = m_reader.DecodePhoto(m_photoPath.c_str(), m_interfaceKind);
        if (decoded != kPhotoDecoded) {
            SetStatus(PhotoDecodeMessage(decoded), &DisplayState::m_rcCard);
            return;
        }
        const bool listed = m_window && ShowReadCard();
        // The number decoded from this read, not whatever the display holds by now (the
        // window's timed clear may have blanked it meanwhile).
        // A read that is not in the archive is not a success: the operator must know.
        if (m_autoSave && idNumber[0] != '\0')
            Archive();
        if (listed)
            WaitForBlacklistWarning();
    }

    // Archives the last read and tells whoever follows the archive.
    void Archive()
    {
        ArchiveAddition archived;
        if (!ArchiveLastRead(m_archived ? &archived : nullptr))
            SetStatus(ArchiveFailedText(), &DisplayState::m_rcStatus);
        else if (m_archived)
            m_archived(archived);
    }

    // Writes "basemsg.txt" and "image.wlt"; on failure the status line names the file.
    // The previous read's "image.bmp" goes first: the text and the photo shown after a
    // restart (LoadLast) then always belong to one read, whether this read's photo
    // decodes or not and wherever the program is killed; at worst no photo is shown. A
    // read-only "image.bmp" is not written, so not removed either: the read stops there.
    bool SaveLastReadFiles(const unsigned char* text, unsigned int textLength, const unsigned char* photo,
                           unsigned int photoLength)
    {
        const std::string_view textBytes(reinterpret_cast<const char*>(text),
                                         std::min(textLength, static_cast<unsigned int>(kTextSize)));
        const std::string_view photoBytes(reinterpret_cast<const char*>(photo),
                                          std::min(photoLength, static_cast<unsigned int>(kPhotoSize)));
        const char* failed = !MayReplaceFile(m_bitmapPath) || !DeleteFileIfPresent(m_bitmapPath) ? kBitmapFile
                             : !WriteFileAtomic(m_baseMsgPath, textBytes)                      ? kBaseMsgFile
                             : !WriteFileAtomic(m_photoPath, photoBytes)                       ? kPhotoFile
                                                                                               : nullptr;
        if (failed)
            SetStatus(WriteFailedText(failed).c_str(), &DisplayState::m_rcStatus);
        return failed == nullptr;
    }

    // Shows a read whose photo decoded; returns whether the holder is listed.
    bool ShowReadCard()
    {
        IdentityRecord shown;
        {
            std::lock_guard guard(m_display.m_lock);
            CopyGbk(m_display.m_record.photoPath, sizeof m_display.m_record.photoPath, m_bitmapPath);
            CopyGbk(m_display.m_szStatus, kStatusSize, ReadOkText());
            shown = m_display.m_record;
            m_display.m_nHideTicks = 0;
            m_display.m_nClearTicks = 0;
        }
        SetLastReadRecord(shown);
        const bool listed = IsBlacklisted(shown.idNumber) != 0;
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            m_display.m_bBlacklisted = listed ? 1 : 0;
            area = m_display.m_rcCard;
        }
        m_window->PostCardRead();
        m_window->Restore();
        m_window->Invalidate(area);
        PlayReadBeep();
        Wait(kAfterDisplayWait);
        return listed;
    }

    // Polling pauses while the warning is open; a stop request ends the pause, so a
    // stop never waits for the operator.
    void WaitForBlacklistWarning()
    {
        auto state = std::make_shared<WarningClosed>();
        m_window->ShowWarning(
            MessageBoxCall{QStringLiteral("此人已被列入黑名单。"), QString::fromUtf8(kStationTitle), MsgIcon::Error,
                           MsgButtons::Ok},
            [state] {
                {
                    std::lock_guard guard(state->lock);
                    state->closed = true;
                }
                state->changed.notify_all();
            });
        std::unique_lock lock(state->lock);
        while (!state->closed && ReadRunState() == kReadRunning)
            state->changed.wait_for(lock, std::chrono::milliseconds(10));
    }

    void ShowConnectFailure()
    {
        if (!m_window)
            return;
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            if (m_failureText == m_display.m_szStatus)
                return;
            CopyGbk(m_display.m_szStatus, kStatusSize, m_failureText);
            area = m_display.m_rcStatus;
        }
        m_window->Invalidate(area);
        ClosePort();
    }

    // "请放卡..." unless the status line still has something to say: the success text of
    // a read card on display, or the failure of the last read or print, which stays until
    // the next read or a change of the reader's state. Anything else (the start-up text above a
    // card loaded from the last-read files, say) gives way at once.
    void ShowNoCard()
    {
        if (!m_window)
            return;
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            const char* status = m_display.m_szStatus;
            const bool readCardShown =
                m_display.m_record.photoPath[0] != '\0' && std::strcmp(status, ReadOkText()) == 0;
            if (readCardShown || IsReadFailureText(status) || IsPrintFailureText(status) ||
                std::strcmp(status, PlaceCardText()) == 0)
                return;
            CopyGbk(m_display.m_szStatus, kStatusSize, PlaceCardText());
            area = m_display.m_rcStatus;
        }
        m_window->Invalidate(area);
    }

    void ShowCardFound()
    {
        if (!m_window)
            return;
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            m_display.m_record = IdentityRecord{};
            CopyGbk(m_display.m_szStatus, kStatusSize, ReadingText());
            // Restart the window's timed clear here, under the lock, so a tick cannot
            // blank the card while it is being read after a long idle time.
            m_display.m_nClearTicks = 0;
            area = m_display.m_rcCard;
        }
        m_window->PostCardFound();
        m_window->Invalidate(area);
    }

    // Sets the status line, then, with a window, has the given area repainted.
    void SetStatus(const char* text, QRect DisplayState::*area)
    {
        QRect rect;
        {
            std::lock_guard guard(m_display.m_lock);
            CopyGbk(m_display.m_szStatus, kStatusSize, text);
            rect = m_display.*area;
        }
        if (m_window)
            m_window->Invalidate(rect);
    }

    void ClosePort()
    {
        m_reader.ClosePort(m_port);
        m_portOpen = false;
    }

    void Wait(int ms)
    {
        if (m_wait)
            m_wait(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    const ReaderInterface& m_reader;
    DisplayState& m_display;
    ReadCycleWindow* const m_window;
    const std::function<void(int)> m_wait;
    const std::function<void(const ArchiveAddition&)> m_archived;
    const int m_port;
    const int m_interfaceKind;
    const bool m_autoSave;
    const std::string m_failureText;
    const std::string m_savePath;
    const std::string m_baseMsgPath;
    const std::string m_photoPath;
    const std::string m_bitmapPath;
    bool m_portOpen = false;
};

} // namespace

int ReadCardThread(ReadCycleContext context)
{
    return ReadWorker(std::move(context)).Run();
}
