// The station folder an installed program works in. "--station DIR" names it, and
// "--default-station" (the desktop entries) picks the user's own one under
// $XDG_DATA_HOME (or ~/.local/share); without either the program works in the folder it
// was started in. A new folder is made whole: our pictures, the help page and an empty
// password file, or nothing at all.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

// What the command line asks for.
struct StationArguments {
    bool enter = false;          // change into folder
    std::filesystem::path folder;
    QString error;               // not empty: a usage or set-up message instead
};

// Reads the arguments after the program's name (Qt's own options already taken out); the
// two environment values resolve "--default-station".
StationArguments ParseStationArguments(const QStringList& arguments, const char* xdgDataHome, const char* home);

// "<data home>/idcard-suite", the data home being $XDG_DATA_HOME when it is an absolute
// path, else $HOME/.local/share; empty when neither is known.
std::filesystem::path DefaultStationFolder(const char* xdgDataHome, const char* home);

// The files a new station folder starts with, copied from the suite's data folder.
extern const char* const kStationStartFiles[5];

// Makes the folder the working directory, first creating it (and its missing parents)
// with the start files from dataFolder when it does not exist. Returns the message for a
// folder that cannot be made, is no folder, cannot be written or cannot be named in GBK;
// nothing is left behind by a failed creation.
QString EnterStationFolder(const std::filesystem::path& folder, const std::filesystem::path& dataFolder);

// For main(), once the application exists: reads the program's arguments and enters the
// folder they name. Returns the message for a bad argument or folder (the program shows it
// and ends), or nothing.
QString StartInStationFolder();
