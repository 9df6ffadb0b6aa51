// makeassets DIR: writes the working directory's pictures into DIR - the card face
// background "bg.bmp", the print templates "front.bmp" and "back.bmp" (24-bit BMP) and the
// ID-number glyph file "num.dat". makeassets --icons DIR: writes the programs' desktop
// icons into the icon theme folder DIR (hicolor). The same build always writes the same bytes.
#include "assets/bmp_encode.h"
#include "assets/card_pictures.h"
#include "assets/desktop_icons.h"
#include "platform/files.h"
#include "assets/glyph_file.h"

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Returns the path that could not be written; empty when all were.
std::string WriteStationPictures(const std::filesystem::path& dir)
{
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"bg.bmp", EncodeBmp24(BackgroundPicture())},
        {"front.bmp", EncodeBmp24(FrontTemplatePicture())},
        {"back.bmp", EncodeBmp24(BackTemplatePicture())},
        {"num.dat", BuildGlyphFile()},
    };
    for (const auto& file : files) {
        const std::filesystem::path path = dir / file.name;
        if (!WriteFileAtomicNative(path, file.bytes))
            return path.string();
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const bool icons = argc == 3 && std::string(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: makeassets DIR | makeassets --icons DIR\n");
        return 2;
    }
    // Drawing text needs a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The folder as the system names it (the command line is in the locale's encoding,
    // not GBK), so any folder name works.
    const std::filesystem::path dir = argv[argc - 1];
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        std::fprintf(stderr, "makeassets: %s is not a folder\n", dir.c_str());
        return 1;
    }
    const std::string failed = icons ? WriteDesktopIcons(dir) : WriteStationPictures(dir);
    if (!failed.empty()) {
        std::fprintf(stderr, "makeassets: cannot write %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
