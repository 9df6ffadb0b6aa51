// What each of the suite's programs does first, once its application object exists.
#pragma once

// Installs the font substitutions and Qt's Chinese translations, then enters the station
// folder the command line names. False when the program must end: the reason has then been
// shown in a message box and on standard error.
bool StartSuiteProgram();
