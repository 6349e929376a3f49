// podkit sheet ARCHIVE -o OUT.png: a contact sheet with every raw picture entry (extension RAW)
// of the archive or of one folder, drawn by the library's display in a grid with each entry's
// name under it.
#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>
#include <vector>

#include "bitmap_font.h"
#include "cli.h"
#include "host_list.h"
#include "output.h"
#include "picture_host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

constexpr uint32_t kBackground = 0x202428;
constexpr uint32_t kLabel = 0xE8E8E8;
constexpr int kGap = 12;      // around and between cells
constexpr int kLabelGap = 6;  // between a picture and its name

// Raw picture entries of the folder ("" for the whole archive), as the library lists them.
std::vector<int16_t> pictures_in(const Archive& archive, std::string folder) {
    std::replace(folder.begin(), folder.end(), '/', '\\');
    HostList sizes(false), names(false);
    const int16_t listed = PODLISTDIR(sizes.handle(), names.handle(), folder.c_str(), "RAW");
    if (listed < 0) fail(archive.path, listed);
    std::vector<int16_t> found;
    for (intptr_t row = 0; row < names.count(); ++row) {
        const intptr_t index = names.data(row);
        if (index >= 0 && static_cast<size_t>(index) < archive.entries.size()) {
            found.push_back(static_cast<int16_t>(index));
        }
    }
    return found;
}

struct Cell {
    std::string name;
    podtool::RgbPicture picture;
};

void paste(podtool::RgbPicture& sheet, const podtool::RgbPicture& picture, int x, int y) {
    for (int row = 0; row < picture.height; ++row) {
        std::copy_n(picture.pixels.begin() + static_cast<ptrdiff_t>(row) * picture.width,
                    picture.width,
                    sheet.pixels.begin() + static_cast<ptrdiff_t>(y + row) * sheet.width + x);
    }
}

podtool::RgbPicture lay_out(const std::vector<Cell>& cells, int columns) {
    int cell_width = 0, cell_height = 0;
    for (const Cell& cell : cells) {
        cell_width = std::max({cell_width, cell.picture.width, text_width(cell.name, 1)});
        cell_height = std::max(cell_height, cell.picture.height);
    }
    // Names are drawn twice the font's size when every one of them fits the cell.
    int font_scale = 2;
    for (const Cell& cell : cells) {
        if (text_width(cell.name, 2) > cell_width) font_scale = 1;
    }
    const int label_height = kLabelGap + kGlyphHeight * font_scale;
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    podtool::RgbPicture sheet;
    sheet.width = kGap + columns * (cell_width + kGap);
    sheet.height = kGap + rows * (cell_height + label_height + kGap);
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, kBackground);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const int left = kGap + column * (cell_width + kGap);
        const int top = kGap + row * (cell_height + label_height + kGap);
        const podtool::RgbPicture& picture = cells[i].picture;
        // Centred across the cell and standing on the line of names.
        paste(sheet, picture, left + (cell_width - picture.width) / 2,
              top + cell_height - picture.height);
        draw_text(sheet, left + (cell_width - text_width(cells[i].name, font_scale)) / 2,
                  top + cell_height + kLabelGap, cells[i].name, font_scale, kLabel);
    }
    return sheet;
}

}  // namespace

void add_sheet_command(CLI::App& app) {
    struct Options {
        std::string archive, out, folder;
        PaletteChoice palette;
        int columns = 4;
        int scale = 1;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command =
        app.add_subcommand("sheet", "Draw every raw picture of a folder on one PNG, named");
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command->add_option("-o,--output", options->out, "PNG to write")->required();
    command->add_option("--dir", options->folder,
                        "Only pictures in this folder, e.g. ART or ART/TEX (not those below it)");
    add_palette_options(command, options->palette);
    command->add_option("--columns", options->columns, "Pictures per row")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    command->add_option("--scale", options->scale, "Enlargement of every picture")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
    command->callback([options] {
        if (!has_extension(options->out, ".png")) fail_usage(options->out + ": write a .png file");
        check_overwrite(options->out, options->force);
        const Archive archive = open_archive(options->archive);
        const std::vector<int16_t> indices = pictures_in(archive, options->folder);
        if (indices.empty()) {
            fail(archive.path + ": no raw picture entries (*.RAW)" +
                 (options->folder.empty() ? "" : " in " + options->folder));
        }
        apply_palette(archive, options->palette);

        std::vector<Cell> cells;
        for (const int16_t index : indices) {
            cells.push_back({archive.entries[static_cast<size_t>(index)].name,
                             draw_entry(archive, index, static_cast<int16_t>(options->scale))});
        }
        const int columns = std::min(options->columns, static_cast<int>(cells.size()));
        const podtool::RgbPicture sheet = lay_out(cells, columns);
        Output out(options->out, options->force, file_id(archive.path));
        std::string error;
        errno = 0;
        if (!podtool::write_png(out.path(), sheet, error)) {
            if (errno != 0) fail_system(out.shown(), errno);
            fail(out.about_target(error));
        }
        out.commit();
        std::cout << "wrote " << options->out << " (" << cells.size() << " pictures, "
                  << sheet.width << " x " << sheet.height << ")\n";
    });
}

}  // namespace podcli
