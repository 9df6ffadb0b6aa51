// The record viewer's start: the password gate first, then the viewer window.
#pragma once

class CNorlenApp {
public:
    // Shows the gate; opens the viewer window only when the gate ends with OK. The
    // program ends when the window closes, or at once when the gate is cancelled.
    // Returns the process exit code.
    int InitInstance();
};
