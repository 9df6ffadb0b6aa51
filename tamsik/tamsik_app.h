// The reader station's application start: settings first, then the configuration dialog,
// which runs the main window on the linked reader.
#pragma once

class CTamsikApp {
public:
    // Loads the settings and runs the configuration dialog; the program ends when it
    // closes. Returns the process exit code.
    int InitInstance();
};
