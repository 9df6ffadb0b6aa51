// The read beep.
#include "tamsik/read_beep.h"

#include "common/record/settings.h"
#include "platform/tone.h"

void PlayReadBeep()
{
    // A station without a sound device reads on in silence.
    if (GetSound() == 1)
        PlayTone(500, 100);
}
