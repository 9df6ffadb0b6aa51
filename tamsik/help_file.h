// Opening the station's help page "TAMSIK_FAQ.htm" of the working directory.
#pragma once

// Asks the desktop to open the page, else runs xdg-open on it. Failures are not reported.
void OpenHelpFile();
