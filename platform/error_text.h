// The operator's words for why a file could not be written or read: the system's own error
// texts are English, and the desktop speaks Chinese.
#pragma once

#include <string>

// The reason behind errno in a few Chinese words, UTF-8, for a file being written: the
// common cases by name (missing folder, no permission, disk full, read-only), any other
// with its number.
std::string ErrorReasonUtf8(int error);
