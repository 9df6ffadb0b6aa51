// The per-call profile functions: each read parses the file afresh, each write is one
// locked, atomic replacement of the file.
#include "platform/profile.h"

#include "platform/profile_edit.h"
#include "platform/profile_file.h"
#include "platform/profile_read.h"

#include <algorithm>

namespace {

// Reads the file and answers one question through the shared read rules.
template <typename Answer>
auto WithFreshLookup(const char* file, Answer answer)
{
    const FileContents contents = ReadWholeFile(file ? file : "");
    return answer(LineProfileLookup(contents.bytes));
}

// False for a write that would break the file's lines.
bool IsSafeWrite(const ProfileWrite& write)
{
    return IsSafeProfileText(write.section) && (!write.key || IsSafeProfileText(*write.key)) &&
           (!write.value || IsSafeProfileText(*write.value));
}

// At most how many bytes the writes can add to a file: a new section line and key line
// each (brackets, '=' and line breaks included).
size_t GrowthBound(const std::vector<ProfileWrite>& writes)
{
    size_t bound = 0;
    for (const ProfileWrite& write : writes)
        bound += write.section.size() + (write.key ? write.key->size() : 0) + (write.value ? write.value->size() : 0) + 16;
    return bound;
}

void ApplyWrite(std::string& bytes, const ProfileWrite& write)
{
    if (!write.key)
        DeleteProfileSection(bytes, write.section);
    else if (!write.value)
        DeleteProfileKey(bytes, write.section, *write.key);
    else
        SetProfileKey(bytes, write.section, *write.key, *write.value);
}

std::optional<std::string> OptionalText(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* file)
{
    if (size == 0 || !buffer)
        return 0;
    return WithFreshLookup(file, [&](const ProfileLookup& lookup) {
        return ReadProfileString(lookup, section, key, defaultValue, buffer, size);
    });
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file)
{
    return WithFreshLookup(file, [&](const ProfileLookup& lookup) {
        return ReadProfileInt(lookup, section, key, defaultValue);
    });
}

bool GetPrivateProfileStruct(const char* section, const char* key, void* buffer, uint32_t size,
                             const char* file)
{
    return WithFreshLookup(file, [&](const ProfileLookup& lookup) {
        return ReadProfileStruct(lookup, section, key, buffer, size);
    });
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!section)
        return false;
    return WritePrivateProfileBatch(file, {ProfileWrite{section, OptionalText(key), OptionalText(value)}});
}

bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t size,
                               const char* file)
{
    if (!data)
        return WritePrivateProfileString(section, key, nullptr, file);
    return WritePrivateProfileString(section, key, EncodeProfileStruct(data, size).c_str(), file);
}

bool WritePrivateProfileBatch(const char* file, const std::vector<ProfileWrite>& writes)
{
    if (writes.empty())
        return true;
    return UpdateProfileFile(file, [&](std::string_view bytes) -> std::optional<std::string> {
        if (!std::all_of(writes.begin(), writes.end(), IsSafeWrite))
            return std::nullopt;
        // One copy of the file, with room for what the writes may add so that it is never
        // copied again, and every write applied to it in place.
        std::string edited = CopyProfileBytes(bytes, GrowthBound(writes));
        for (const ProfileWrite& write : writes)
            ApplyWrite(edited, write);
        return edited;
    });
}
