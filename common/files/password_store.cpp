// Password file: argon2id hashes through libsodium, written whole or not at all.
#include "common/files/password_store.h"

#include "platform/files.h"

#include <sodium.h>

#include <string>

namespace {

// Argon2id cost: two passes over 19 MiB, the commonly recommended minimum for a login
// that must answer at once.
constexpr unsigned long long kHashPasses = 2;
constexpr size_t kHashMemory = 19u << 20;

std::string PasswordFilePath() { return CurrentDirGbk() + "/Config.dat"; }

// What the password box can hold: the first bytes of the typed text.
std::string_view Typed(std::string_view text) { return text.substr(0, kPasswordMaxBytes); }

} // namespace

bool VerifyPassword(std::string_view typed)
{
    const std::string path = PasswordFilePath();
    const auto stored = FileExists(path) ? ReadFileBytes(path) : std::nullopt;
    if (!stored)
        return false;
    const std::string password(Typed(typed));
    if (stored->empty())
        return password.empty();
    if (sodium_init() < 0)
        return false;
    return crypto_pwhash_str_verify(stored->c_str(), password.data(), password.size()) == 0;
}

int StorePassword(std::string_view first, std::string_view second)
{
    const std::string password(Typed(first));
    if (password != Typed(second))
        return 2;
    std::string hash;
    if (!password.empty()) {
        char buffer[crypto_pwhash_STRBYTES];
        if (sodium_init() < 0 ||
            crypto_pwhash_str(buffer, password.data(), password.size(), kHashPasses, kHashMemory) != 0)
            return 0;
        hash = buffer;
    }
    return WriteFileAtomic(PasswordFilePath(), hash) ? 1 : 0;
}
