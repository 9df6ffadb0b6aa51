// The beep after each successful read.
#pragma once

// When the Sound setting is 1, plays 100 ms of a 500 Hz tone and returns when it has
// sounded; otherwise does nothing. Silent where there is no sound device.
void PlayReadBeep();
