// A fresh folder for one test, removed afterwards; optionally the working directory
// while the test runs (the programs find their files relative to it).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    explicit TempDir(bool enter = false)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
        m_path = mkdtemp(tmpl.data());
        if (enter) {
            m_previous = std::filesystem::current_path();
            std::filesystem::current_path(m_path);
        }
    }
    ~TempDir()
    {
        if (!m_previous.empty())
            std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // A path inside the folder, as text (the folder's name is ASCII, so it is GBK too).
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // The folder with a trailing separator, as the save folder setting holds it.
    std::string dir() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};
