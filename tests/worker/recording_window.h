// A station window that logs what the worker asks of it, with the status line at the
// time, and checks that the worker never calls it while holding the display lock.
#pragma once

#include "tamsik/display_state.h"
#include "event_log.h"
#include "platform/gbk.h"
#include "tamsik/read_cycle_window.h"

#include <functional>
#include <string>

// Distinct areas, so the log can tell which one was invalidated.
const QRect kStatusArea(0, 440, 512, 62);
const QRect kCardArea(29, 140, 642, 362);

class RecordingWindow : public ReadCycleWindow {
public:
    RecordingWindow(EventLog& log, DisplayState& display) : m_log(log), m_display(display)
    {
        m_display.m_rcStatus = kStatusArea;
        m_display.m_rcCard = kCardArea;
    }

    // When false, warnings stay open until CloseWarning().
    bool closeWarnings = true;

    void PostCardFound() override { Log("post found"); }
    void PostCardRead() override { Log("post read"); }
    void Restore() override { Log("restore"); }
    void Invalidate(const QRect& area) override
    {
        const char* which = area == kStatusArea ? "status" : area == kCardArea ? "card" : "other";
        if (!m_display.m_lock.try_lock()) {
            m_log.Add("LOCK HELD during invalidate");
            return;
        }
        const std::string status = Utf8FromGbk(m_display.m_szStatus);
        m_display.m_lock.unlock();
        m_log.Add(std::string("invalidate ") + which + ": " + status);
    }
    void ShowWarning(const MessageBoxCall& box, std::function<void()> onClosed) override
    {
        if (!closeWarnings)
            m_pendingClose = onClosed;
        Log("warning " + box.text.toStdString() + " | " + box.caption.toStdString() +
            (box.icon == MsgIcon::Error ? " | error" : box.icon == MsgIcon::Warning ? " | warning" : " | other icon"));
        if (closeWarnings)
            onClosed();
    }

    void AskForAttention() override { Log("attention"); }

    void CloseWarning()
    {
        if (m_pendingClose)
            m_pendingClose();
    }

private:
    void Log(const std::string& event)
    {
        if (m_display.m_lock.try_lock())
            m_display.m_lock.unlock();
        else
            m_log.Add("LOCK HELD during " + event);
        m_log.Add(event);
    }

    EventLog& m_log;
    DisplayState& m_display;
    std::function<void()> m_pendingClose;
};
