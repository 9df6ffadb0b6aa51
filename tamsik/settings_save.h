// Writing the settings file, and telling the operator when it is not as it should be.
#pragma once

class QWidget;

// SaveSettings; when "Vossa.ini" cannot be written, a box over owner says that the change
// lasts only until the program ends. Returns whether the file was written.
bool SaveSettingsOrTell(QWidget* owner);

// Makes "Vossa.ini", which holds the store's connection string (perhaps with a password),
// owner-only; when it stays open to other users, says so in a box and on standard error.
// The station goes on either way: the file was already so before it started.
void MakeSettingsPrivateOrTell();
