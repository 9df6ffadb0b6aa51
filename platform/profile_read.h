// The read side of the profile functions: the per-call functions and the readers of
// single sections (the archive's) answer the same three questions, and the rules for
// defaults, quotes, buffers and parsing live here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class ProfileLookup {
public:
    virtual ~ProfileLookup() = default;
    // Every section name in file order, duplicates included.
    virtual std::vector<std::string_view> SectionNames() const = 0;
    // The key names of the first matching section; nullopt when there is no such section.
    virtual std::optional<std::vector<std::string_view>> KeyNames(std::string_view section) const = 0;
    // The trimmed (still quoted) value of the first matching key of the first matching section.
    virtual std::optional<std::string_view> Value(std::string_view section, std::string_view key) const = 0;
};

// Answers the questions by scanning the bytes of one read of a file.
class LineProfileLookup : public ProfileLookup {
public:
    explicit LineProfileLookup(std::string_view bytes) : m_bytes(bytes) {}
    std::vector<std::string_view> SectionNames() const override;
    std::optional<std::vector<std::string_view>> KeyNames(std::string_view section) const override;
    std::optional<std::string_view> Value(std::string_view section, std::string_view key) const override;

private:
    std::string_view m_bytes;
};

uint32_t ReadProfileString(const ProfileLookup& lookup, const char* section, const char* key,
                           const char* defaultValue, char* buffer, uint32_t size);
uint32_t ReadProfileInt(const ProfileLookup& lookup, const char* section, const char* key, int defaultValue);
bool ReadProfileStruct(const ProfileLookup& lookup, const char* section, const char* key, void* buffer,
                       uint32_t size);
