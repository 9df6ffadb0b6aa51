// ProfileSnapshot: one read of a profile file, indexed by case-folded section and key
// names (first occurrence of each), answering lookups without scanning the file.
#include "profile.h"

#include "profile_file.h"
#include "profile_lines.h"
#include "profile_read.h"

#include <unordered_map>

namespace {

// Index keys are views into the snapshot's bytes, hashed and compared as names match.
struct NameHash {
    size_t operator()(std::string_view name) const { return HashProfileName(name); }
};
// Must agree with NameHash: names that compare equal need equal hashes, or a lookup misses an
// entry that exists.
struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const { return ProfileNamesEqual(a, b); }
};

// A key line's index key: the number of its section and its name.
struct KeyRef {
    uint32_t section;
    std::string_view name;
};
struct KeyRefHash {
    // Mixing in the section number spreads a key name that many sections share over different hash
    // values. Section 0 leaves the name's hash as it is.
    size_t operator()(const KeyRef& key) const { return HashProfileName(key.name) ^ (size_t{key.section} * 0x9E3779B97F4A7C15ull); }
};
struct KeyRefEqual {
    bool operator()(const KeyRef& a, const KeyRef& b) const
    {
        return a.section == b.section && ProfileNamesEqual(a.name, b.name);
    }
};

} // namespace

// The parsed file behind a snapshot. Names and values in the lists and indexes are views into
// bytes, so bytes must not change or move once Parse has run.
struct ProfileSnapshot::Data : ProfileLookup {
    // A section's key names are keyNames[firstKey, endKey).
    struct Section {
        // For [A] with two keys followed by [B] with one, the ranges are [0, 2) and [2, 3). Equal
        // bounds mean that no keys were recorded.
        std::string_view name;
        uint32_t firstKey;
        uint32_t endKey;
    };
    bool exists = false;
    std::string bytes;
    std::vector<Section> sections;
    std::vector<std::string_view> keyNames;
    std::unordered_map<std::string_view, uint32_t, NameHash, NameEqual> sectionIndex;
    std::unordered_map<KeyRef, std::string_view, KeyRefHash, KeyRefEqual> valueIndex;

    // Runs once, after bytes is filled. One pass builds both lists and both indexes.
    void Parse()
    {
        uint32_t current = 0;
        // Stays false until the first header, so key lines above it are dropped.
        bool inIndexedSection = false;
        ForEachProfileLine(bytes, [&](const ProfileLine& line) {
            const ParsedProfileLine parsed = ParseProfileLine(line.text);
            if (parsed.kind == ProfileLineKind::Section) {
                current = static_cast<uint32_t>(sections.size());
                const auto keyCount = static_cast<uint32_t>(keyNames.size());
                // A repeated section is still listed, since SectionNames reports duplicates, but
                // its key range stays empty.
                sections.push_back({parsed.name, keyCount, keyCount});
                // Only the first copy of a section is ever consulted.
                inIndexedSection = sectionIndex.try_emplace(parsed.name, current).second;
            } else if (parsed.kind == ProfileLineKind::Key && inIndexedSection) {
                // A section's keys are appended without a gap, which lets two numbers describe its
                // range.
                keyNames.push_back(parsed.name);
                sections[current].endKey = static_cast<uint32_t>(keyNames.size());
                // try_emplace keeps the first value of a repeated key, while keyNames above
                // receives each occurrence, matching what a line-by-line scan answers.
                valueIndex.try_emplace(KeyRef{current, parsed.name}, parsed.value);
            }
        });
    }

    std::optional<uint32_t> FindSection(std::string_view section) const
    {
        // The result is the position in sections of the first section with that name, which is
        // also the number stored in each KeyRef.
        const auto found = sectionIndex.find(section);
        if (found == sectionIndex.end())
            return std::nullopt;
        return found->second;
    }

    std::vector<std::string_view> SectionNames() const override
    {
        std::vector<std::string_view> names;
        names.reserve(sections.size());
        for (const Section& section : sections)
            names.push_back(section.name);
        return names;
    }

    std::optional<std::vector<std::string_view>> KeyNames(std::string_view section) const override
    {
        const auto index = FindSection(section);
        if (!index)
            return std::nullopt;
        const Section& found = sections[*index];
        return std::vector<std::string_view>(keyNames.begin() + found.firstKey, keyNames.begin() + found.endKey);
    }

    std::optional<std::string_view> Value(std::string_view section, std::string_view key) const override
    {
        const auto index = FindSection(section);
        if (!index)
            return std::nullopt;
        // The section number is part of the index key, so the same key name in another section
        // cannot match.
        const auto found = valueIndex.find(KeyRef{*index, key});
        if (found == valueIndex.end())
            return std::nullopt;
        return found->second;
    }
};

ProfileSnapshot ProfileSnapshot::Load(const char* file)
{
    // Data lives on the heap so that its address, and with it the views into bytes, survives a
    // move of the snapshot.
    auto data = std::make_unique<Data>();
    // A null name is read as "". When the read does not succeed, the indexes stay empty, so string
    // and integer reads fall back to their defaults and struct reads return false.
    FileContents contents = ReadWholeFile(file ? file : "");
    if (contents.state == FileContents::State::Read) {
        data->exists = true;
        // The bytes must reach their final place before Parse, because moving a short string can
        // relocate its characters.
        data->bytes = std::move(contents.bytes);
        data->Parse();
    }
    return ProfileSnapshot(std::move(data));
}

ProfileSnapshot::ProfileSnapshot(std::unique_ptr<Data> data) : m_data(std::move(data)) {}
// The moves and the destructor are defaulted here, where Data is a complete type, as unique_ptr
// needs to delete it. A moved-from snapshot holds no Data and must not be queried.
ProfileSnapshot::ProfileSnapshot(ProfileSnapshot&&) noexcept = default;
ProfileSnapshot& ProfileSnapshot::operator=(ProfileSnapshot&&) noexcept = default;
ProfileSnapshot::~ProfileSnapshot() = default;

bool ProfileSnapshot::Exists() const { return m_data->exists; }

uint32_t ProfileSnapshot::GetString(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, uint32_t size) const
{
    return ReadProfileString(*m_data, section, key, defaultValue, buffer, size);
}

uint32_t ProfileSnapshot::GetInt(const char* section, const char* key, int defaultValue) const
{
    return ReadProfileInt(*m_data, section, key, defaultValue);
}

bool ProfileSnapshot::GetStruct(const char* section, const char* key, void* buffer, uint32_t size) const
{
    return ReadProfileStruct(*m_data, section, key, buffer, size);
}
