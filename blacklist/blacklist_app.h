// The blacklist manager's start: the password gate first, then the manager window.
#pragma once

class CBlackListApp {
public:
    // Shows the gate; opens the manager window only when the gate ends with OK. The
    // program ends when the window closes, or at once when the gate is cancelled.
    // Returns the process exit code.
    int InitInstance();
};
