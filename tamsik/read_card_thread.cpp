// The read worker's loop: one poll of the reader per cycle, and on a card the read, the
// last-read files, decoding, blacklist lookup, beep and archiving.
#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "common/files/blacklist_file.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "tamsik/path_folders.h"
#include "tamsik/read_beep.h"
#include "tamsik/read_cycle.h"
#include "tamsik/read_cycle_texts.h"
#include "common/record/settings.h"
#include "common/record/card_checks.h"
#include "platform/systime.h"
#include "platform/tone.h"
#include "store/data/store_hits.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <thread>
#include <vector>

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

// The sounds of the two kinds of warning: the blacklist's low and long, a check's higher.
struct WarningTone {
    int frequencyHz;
    int durationMs;
};
constexpr WarningTone kBlacklistTone{440, 600};
constexpr WarningTone kCheckTone{880, 250};

// Lets the worker wait for the operator to close a warning.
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
          m_run(*context.run),
          m_wait(std::move(context.wait)),
          m_archived(std::move(context.archived)),
          m_warningRepeatMs(context.warningRepeatMs),
          m_listed(std::move(context.listed)),
          m_port(GetPortNumber()),
          m_interfaceKind(GetPortType() == 1 ? kInterfaceUsb : kInterfaceSerial),
          m_autoSave(GetAutoSave() == 1),
          m_failureText(ConnectFailureText(m_port, GetPortType())),
          m_savePath(GetSavePath()),
          m_baseMsgPath(m_savePath + kBaseMsgFile),
          m_photoPath(m_savePath + kPhotoFile),
          m_bitmapPath(m_savePath + kBitmapFile),
          m_archive{m_savePath, GetMaxCount(), context.archiveRepairAfter}
    {
    }

    int Run()
    {
        if (CreatePathFolders(m_savePath.c_str())) {
            const auto saveFolder = TakeSaveFolder();
            while (m_run.load() == kReadRunning)
                RunCycle();
        } else if (m_window) {
            SetStatus(CreateFolderFailedText(), &DisplayState::m_rcStatus);
        }
        m_reader.ClosePort(m_port);
        // The last act: once "stopped" is seen, the window may go away.
        m_run.Stopped();
        return 0;
    }

private:
    // Waits, without reading, while another running station uses the save folder; the
    // status line says so. Null when stopped before it was free, or when the lock file
    // cannot be made (a folder we may not write: each write then names its failure).
    std::unique_ptr<FileLock> TakeSaveFolder()
    {
        bool told = false;
        while (m_run.load() == kReadRunning) {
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
            if (!ShowReaderState() && sam < kConnectFailedBelow)
                ShowConnectFailure(m_failureText);
            Wait(kIdleWait);
            return;
        }
        unsigned char info[kCardInfoSize] = {};
        if (m_reader.StartFindIDCard(m_port, info, 0) != kSdtCardPresent) {
            if (!ShowReaderState())
                ShowNoCard();
            Wait(kIdleWait);
            return;
        }
        ShowCardFound();
        std::memset(info, 0, sizeof info);
        // A card that cannot be selected is tried again after the idle pause, as after a
        // failed find: retried at once it would keep the reader and a core busy.
        if (m_reader.SelectIDCard(m_port, info, 0) != kSdtSuccess) {
            ShowReaderState();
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
        if (result != kSdtSuccess) {
            ShowReaderState();
            return;
        }
        if (!SaveLastReadFiles(text, textLength, photo, photoLength))
            return;

        bool decodedText = false;
        {
            std::lock_guard guard(m_display.m_lock);
            decodedText = DecodeBaseMessage(m_display.m_record, text);
            // A text no layout reads is shown as nothing rather than as some other card.
            if (!decodedText)
                m_display.m_record = IdentityRecord{};
        }
        if (!decodedText) {
            SetStatus(UnknownCardText(CardKindOf(text)).c_str(), &DisplayState::m_rcCard);
            return;
        }
        const int decoded = m_reader.DecodePhoto(m_photoPath.c_str(), m_interfaceKind);
        if (decoded == kPhotoDecoderMissing) {
            // The text is all there is: shown and looked up, not archived (an archive slot
            // always has its photo).
            const bool listed = m_window && ShowReadCard(PhotoDecodeMessage(decoded), false);
            if (listed && m_listed)
                TellListed(text);
            const std::vector<CardCheck> checks = CheckCard(text, GetCardChecks(), GetLocalTime());
            if (m_window && (listed || !checks.empty()))
                ShowNotices(listed, checks);
            return;
        }
        if (decoded != kPhotoDecoded) {
            SetStatus(PhotoDecodeMessage(decoded), &DisplayState::m_rcCard);
            return;
        }
        const bool listed = m_window && ShowReadCard(ReadOkText(), true);
        if (listed && m_listed)
            TellListed(text);
        const std::vector<CardCheck> checks = CheckCard(text, GetCardChecks(), GetLocalTime());
        // A read that is not in the archive is not a success: the operator must know.
        if (m_autoSave)
            Archive(text, CardCheckWords(checks));
        if (m_window && (listed || !checks.empty()))
            ShowNotices(listed, checks);
    }

    // Tells security of the listed holder's read, with the entry it matched and the photo
    // on display (none when it did not decode), before anything else is done with it.
    void TellListed(const unsigned char* text)
    {
        BlacklistHit hit;
        const SystemTime now = GetLocalTime();
        hit.stamp.assign(reinterpret_cast<const char*>(&now), sizeof now);
        hit.baseMessage.assign(reinterpret_cast<const char*>(text), kTextSize);
        hit.photo = ReadFileBytes(m_bitmapPath).value_or(std::string());
        hit.entryValue = BlacklistEntryValue(IdNumberFromBaseMessage(text).c_str());
        m_listed(hit);
    }

    // The blacklist warning first, then one notice per check the card failed, each in
    // turn; polling pauses while one is open, and the status line says so.
    void ShowNotices(bool listed, const std::vector<CardCheck>& checks)
    {
        std::string before;
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            before = m_display.m_szStatus;
            CopyGbk(m_display.m_szStatus, kStatusSize, ReadingPausedText());
            area = m_display.m_rcStatus;
        }
        m_window->Invalidate(area);
        if (listed)
            WaitForWarning(BlacklistWarningText(), MsgIcon::Error, kBlacklistTone);
        for (const CardCheck check : checks)
            if (m_run.load() == kReadRunning)
                WaitForWarning(QString::fromUtf8(CardCheckNotice(check)), MsgIcon::Warning, kCheckTone);
        {
            std::lock_guard guard(m_display.m_lock);
            if (std::strcmp(m_display.m_szStatus, ReadingPausedText()) == 0)
                CopyGbk(m_display.m_szStatus, kStatusSize, before);
            area = m_display.m_rcStatus;
        }
        m_window->Invalidate(area);
    }

    // Archives the last read and tells whoever follows the archive. A card text without a
    // holder (a resident card without a name) is refused: the viewer takes such a slot for
    // the end of the archive, so it would hide every read after it.
    void Archive(const unsigned char* text, const std::string& checks)
    {
        if (HoldsNoCard(text)) {
            SetStatus(EmptyCardText(), &DisplayState::m_rcStatus);
            return;
        }
        ArchiveAddition archived;
        const ArchiveResult result = ArchiveLastRead(m_archive, m_archived ? &archived : nullptr, checks);
        if (!result.damagedIndexKept.empty()) {
            const std::string kept = result.damagedIndexKept.substr(result.damagedIndexKept.rfind('/') + 1);
            SetStatus(IndexRepairedText(kept).c_str(), &DisplayState::m_rcStatus);
            std::fprintf(stderr, "%s\n", Utf8FromGbk(IndexRepairedText(result.damagedIndexKept)).c_str());
        }
        if (!result.archived)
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

    // Shows a read with its status, and with its photo when that decoded; returns whether
    // the holder is listed.
    bool ShowReadCard(const char* status, bool withPhoto)
    {
        IdentityRecord shown;
        {
            std::lock_guard guard(m_display.m_lock);
            if (withPhoto)
                CopyGbk(m_display.m_record.photoPath, sizeof m_display.m_record.photoPath, m_bitmapPath);
            CopyGbk(m_display.m_szStatus, kStatusSize, status);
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

    // Polling pauses while the box is open; a stop request ends the pause, so a stop never
    // waits for the operator. Until the box is closed its sound comes again and it asks
    // again to be seen, every warningRepeatMs.
    void WaitForWarning(const QString& text, MsgIcon icon, const WarningTone& tone)
    {
        auto state = std::make_shared<WarningClosed>();
        m_window->ShowWarning(MessageBoxCall{text, QStringLiteral("Tamsik"), icon, MsgButtons::Ok}, [state] {
            {
                std::lock_guard guard(state->lock);
                state->closed = true;
            }
            state->changed.notify_all();
        });
        auto nextCall = std::chrono::steady_clock::now();
        for (bool first = true;; first = false) {
            {
                std::unique_lock lock(state->lock);
                while (!state->closed && m_run.load() == kReadRunning && std::chrono::steady_clock::now() < nextCall)
                    state->changed.wait_for(lock, std::chrono::milliseconds(10));
                if (state->closed || m_run.load() != kReadRunning)
                    return;
            }
            if (!first)
                m_window->AskForAttention();
            if (GetSound() == 1)
                PlayTone(tone.frequencyHz, tone.durationMs);
            nextCall = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_warningRepeatMs);
        }
    }

    // The reader's own account of a failure (the serial driver gives one) on the status
    // line, as a failed connection; false when the reader gives none.
    bool ShowReaderState()
    {
        const char* state = m_reader.StateText ? m_reader.StateText() : nullptr;
        if (!state || *state == '\0')
            return false;
        ShowConnectFailure(state);
        return true;
    }

    void ShowConnectFailure(const std::string& text)
    {
        if (!m_window)
            return;
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            if (text == m_display.m_szStatus)
                return;
            CopyGbk(m_display.m_szStatus, kStatusSize, text);
            area = m_display.m_rcStatus;
        }
        m_window->Invalidate(area);
        ClosePort();
    }

    // "请放卡..." unless the status line still has something to say: the success text of
    // a read card on display, the failure of the last read or print, the mistakes of the
    // site's layout file, or a repaired index, which stays until the next read or a change
    // of the reader's state. Anything else (the start-up text above a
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
                IsCardLayoutProblemText(status) || IsIndexRepairedText(status) ||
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
            m_run.Pause(std::chrono::milliseconds(ms));
    }

    const ReaderInterface& m_reader;
    DisplayState& m_display;
    ReadCycleWindow* const m_window;
    ReadRunState& m_run;
    const std::function<void(int)> m_wait;
    const std::function<void(const ArchiveAddition&)> m_archived;
    const int m_warningRepeatMs;
    const std::function<void(const BlacklistHit&)> m_listed;
    const int m_port;
    const int m_interfaceKind;
    const bool m_autoSave;
    const std::string m_failureText;
    const std::string m_savePath;
    const std::string m_baseMsgPath;
    const std::string m_photoPath;
    const std::string m_bitmapPath;
    const ArchivePlace m_archive;
    bool m_portOpen = false;
};

} // namespace

int ReadCardThread(ReadCycleContext context)
{
    return ReadWorker(std::move(context)).Run();
}
