// A damaged archive index made whole again. An index that stays cut short (no final line
// end) or whose counter names a slot without a section (a hand edit, another program, a copy
// cut short) would stop every later read from being archived; it is rebuilt from what can
// still be read instead, and the damaged file is kept beside it for a person to look at.
#pragma once

#include "platform/systime.h"

#include <string>
#include <string_view>

// A whole index of the damaged one's slots whose "Info" reads back (each with its
// "TimeStamp" where that reads back, and its "Address", if any), in slot order, with CR LF
// line ends. The counter names the damaged counter's own slot when that one is kept,
// otherwise the kept slot with the newest time (the last kept one when none has a time;
// 00000 when none is kept), so the ring goes on after the newest read it has.
std::string RebuildArchiveIndex(std::string_view damaged);

// "persons.txt.damaged-YYYYMMDD-HHMMSS": the name the damaged index is kept under.
std::string DamagedIndexName(const SystemTime& time);
