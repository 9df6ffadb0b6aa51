// The programs' icons for the desktop's menus, exported as PNG files into an icon theme
// folder (hicolor) at the sizes desktops ask for.
#pragma once

#include <filesystem>
#include <string>

struct DesktopIcon {
    const char* name; // icon name the desktop entry gives
    int resource;     // our drawing of it
};

extern const DesktopIcon kDesktopIcons[3];
extern const int kDesktopIconSizes[8];

// Writes <themeDir>/<n>x<n>/apps/<name>.png for every icon and size. Returns the path
// that could not be written; empty when all were.
std::string WriteDesktopIcons(const std::filesystem::path& themeDir);
