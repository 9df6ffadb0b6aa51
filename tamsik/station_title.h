// The reader station's name on its message boxes (UTF-8).
#pragma once

inline constexpr const char* kStationTitle = "阅读器工作站";
