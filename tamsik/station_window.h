// The reader station's main window: a rounded window with a one-pixel border whose client
// area shows the card face of the last read with the status line, a toolbar of six
// commands, a context menu, a one-second timer for the automatic minimise and the timed
// clear; it hosts the read worker from opening to closing.
#pragma once

#include "common/record/privacy_settings.h"
#include "common/record/settings.h"
#include "tamsik/archive_keep.h"
#include "tamsik/display_state.h"
#include "tamsik/read_cycle.h"
#include "tamsik/read_cycle_window.h"
#include "platform/sdtapi.h"
#include "platform/cross_thread_calls.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;
class QMenu;

// Command ids of the toolbar, the context menu and the Enter key.
constexpr int kIdTbBlacklist = 203;
constexpr int kIdTbQuery = 196;
constexpr int kIdTbConfig = 197;
constexpr int kIdTbMinimize = 198;
constexpr int kIdTbPrint = 199;
constexpr int kIdTbExit = 200;
constexpr int kIdMenuConfig = 32781;
constexpr int kIdMenuExit = 32786;
constexpr int kIdHelpFaq = 32780;
constexpr int kIdSound = 32782;
constexpr int kIdViewLarge = 32783;
constexpr int kIdViewMedium = 32784;
constexpr int kIdViewSmall = 32785;

constexpr int kIdToolbar = 2000;

struct StationWindowOptions {
    int tickMs = 1000; // period of the idle timer
    // GBK text of a reader library that failed to load: shown on the status line in
    // place of reading (the worker is not started), so the operator can mend the setting.
    std::string readerFault;
    // The shared store's state in a few words (UTF-8), asked once a second; none without
    // a store. Shown above the card (store_line.h).
    std::function<std::string()> storeLine = nullptr;
    // Told of each read archived, on the read worker's thread (the shared store); none
    // without a store.
    std::function<void(const ArchiveAddition&)> archived = nullptr;
    // How often an open warning sounds again and asks again to be seen.
    int warningRepeatMs = 4000;
    // After a warning closes, Enter and Esc are not taken for this long: a second press
    // (or the key's repeat) was meant for the warning, not for leaving the station.
    int keyGuardMs = 1000;
    // Told of each read of a listed holder, on the read worker's thread (the shared store
    // tells security); none without a store.
    std::function<void(const BlacklistHit&)> listed = nullptr;
    // What the open warning says of security (UTF-8: told, waiting, the decision), asked
    // while it is open; none without a store.
    std::function<std::string()> hitLine = nullptr;
    int hitLineMs = 250; // how often it is asked
};

class CTamsikDlg : public QDialog, public ReadCycleWindow {
    Q_OBJECT
public:
    // Builds the window and starts the read worker on the reader. exec() answers
    // QDialog::Accepted for a return to the configuration, Rejected to end the program;
    // the worker has stopped by then.
    explicit CTamsikDlg(const ReaderInterface& reader, StationWindowOptions options = {}, QWidget* parent = nullptr);
    ~CTamsikDlg() override;

    // Carries out a toolbar, menu or key command.
    void OnCommand(int id);
    // The context menu with its check marks set; the caller owns it.
    QMenu* BuildContextMenu();

    int SizeMode() const { return m_nSizeMode; }
    // A copy of the display state's record and status line.
    IdentityRecord ShownRecord();
    QByteArray StatusText();
    const QImage& Photo() const { return m_hPhoto; }
    // The read worker's run flag (ReadRunState).
    int WorkerState() const { return m_worker.State(); }

    // ReadCycleWindow, called from the worker thread: each becomes a call on the window's
    // thread (m_fromWorker).
    void PostCardFound() override;
    void PostCardRead() override;
    void Invalidate(const QRect& area) override;
    void Restore() override;
    void ShowWarning(const MessageBoxCall& box, std::function<void()> onClosed) override;
    void AskForAttention() override;

public slots:
    // Stops the worker before the window ends, whatever ends it.
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildToolbar();
    void LoadLastRead();
    void LoadBackground();
    void ApplySizeMode(int mode);
    void CentreOnScreen();
    void OnTimer();
    void RefreshStoreLine();
    void RefreshWarningHit();
    void OnCardFound();
    void OnCardRead();
    void ToggleSound();
    void Print();
    void StartWorker();
    void StopWorker();
    bool WarningOpen() const;
    bool KeyMeantForAWarning(const QKeyEvent& event) const;
    void PlaceWarning();
    void ShowMissedWarnings();
    void CloseWarning();
    bool InUse() const;

    const ReaderInterface& m_reader;
    DisplayState m_display;
    QImage m_hPhoto;
    char m_cHeadlineKind = '\0'; // the card kind whose headline was painted last
    QImage m_hBackground;
    char m_szBackgroundPath[260] = {};
    int m_nSizeMode = 0;
    int m_bSound = 0;
    QWidget* m_wndToolBar = nullptr;
    QList<QAction*> m_toolbarActions; // toolbar commands with a shortcut, for the context menu
    QTimer m_timer;
    ArchiveKeeper m_keeper{LoadPrivacySettings(SettingsPath()).keepDays};
    int m_nTickMs = 1000;
    std::string m_szReaderFault;
    std::function<std::string()> m_storeLine;
    QString m_szStoreLine;
    std::function<void(const ArchiveAddition&)> m_archived;
    QPointer<QWidget> m_warning; // the warning or notice open now, once shown
    int m_nWarningRepeatMs = 4000;
    int m_nKeyGuardMs = 1000;
    QElapsedTimer m_warningClosed; // since the last warning or notice closed; invalid before
    std::vector<MessageBoxCall> m_missedWarnings; // asked for while the worker was stopping
    std::function<void(const BlacklistHit&)> m_listed;
    std::function<std::string()> m_hitLine;
    QTimer m_hitTimer;           // runs while the listed holder's warning is open
    bool m_bWarningListed = false; // the open box is the listed holder's warning
    CrossThreadCalls* const m_fromWorker = new CrossThreadCalls(this); // the worker's calls, run here
    // Last, so it is destroyed first: the worker has ended before anything it uses goes.
    ReadCycleThread m_worker;
};
