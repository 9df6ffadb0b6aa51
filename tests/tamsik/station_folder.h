// A station folder for one test in the current directory: the settings file, the demo
// deck's first card (陈晓) on the simulated reader, and a wait that keeps Qt's events
// flowing.
#pragma once

#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <string>

constexpr const char* kDemoCard = "01-chen-xiao";
constexpr const char* kDemoIdNumber = "910102198503120119";

// Writes the lines (LF in the text) as an INI file with CR LF line ends.
inline void WriteIniFile(const std::string& path, const std::string& lines)
{
    std::string crlf;
    for (char c : lines) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    WriteFileAtomic(path, crlf);
}

inline void WriteSettingsFile(const std::string& lines)
{
    WriteIniFile("Vossa.ini", lines);
}

inline int SettingsFileInt(const char* section, const char* key)
{
    return int(GetPrivateProfileInt(section, key, -1, (CurrentDirGbk() + "/Vossa.ini").c_str()));
}

// Stores the first demo card in reader-sim/cards/ and writes reader.ini with the lines.
inline void PrepareReader(const std::string& readerIniLines)
{
    CreateOneDirectory("reader-sim");
    CreateOneDirectory("reader-sim/cards");
    const DemoCard card = DemoDeck().front();
    WriteCard(QStringLiteral("reader-sim/cards/") + QString::fromStdString(card.cardName), card.fields,
              DrawPortrait(card.portrait));
    WriteIniFile("reader-sim/reader.ini", "[Reader]\n" + readerIniLines);
}

inline void SetReaderIni(const std::string& readerIniLines)
{
    WriteIniFile("reader-sim/reader.ini", "[Reader]\n" + readerIniLines);
}

// Starts the built station in the folder under the offscreen platform; false when it
// could not be started.
inline bool StartStationProcess(QProcess& station, const std::string& folder)
{
    station.setWorkingDirectory(QString::fromStdString(folder));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    station.setProcessEnvironment(environment);
    station.start(SUITE_BIN_DIR "/tamsik", {});
    return station.waitForStarted();
}

// Processes events until the condition holds or the time is up; returns the condition.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs = 4000)
{
    for (int waited = 0; !condition(); waited += 10) {
        if (waited >= timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}
