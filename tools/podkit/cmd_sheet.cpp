// podkit sheet ARCHIVE -o OUT.png: a contact sheet with every raw picture entry (extension RAW)
// of the archive or of one folder, drawn by the library's display in a grid with each entry's
// name under it. Each row is as tall as its tallest picture. The sheet is written one row of
// pictures at a time, so memory holds one row, never the whole sheet.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "bitmap_font.h"
#include "cli.h"
#include "host_list.h"
#include "hostkit/png_write.h"
#include "output.h"
#include "picture_host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// Colours are 0xRRGGBB, the order write_rows takes them apart in: this one is red 0x20, green
// 0x24, blue 0x28.
constexpr uint32_t kBackground = 0x202428;
constexpr uint32_t kLabel = 0xE8E8E8;
constexpr int kGap = 12;      // around and between cells
constexpr int kLabelGap = 6;  // between a picture and its name
// The largest sheet, in pixels (8192 x 8192): a bound on the time and the file size that an
// archive of many large pictures can ask for.
constexpr int64_t kMaxSheetPixels = int64_t{8192} * 8192;

// Raw picture entries of the folder ("" for the whole archive), as the library lists them.
std::vector<int16_t> pictures_in(const Archive& archive, std::string folder) {
    // The option takes forward slashes, the library's folder names backslashes: ART/TEX is asked
    // for as ART\TEX.
    std::replace(folder.begin(), folder.end(), '/', '\\');
    HostList sizes(false), names(false);
    // Only the names list is read back. The data of each of its rows is the entry's index, while
    // the return value serves for the error check alone.
    const int16_t listed = PODLISTDIR(sizes.handle(), names.handle(), folder.c_str(), "RAW");
    if (listed < 0) fail(archive.path, listed);
    std::vector<int16_t> found;
    for (intptr_t row = 0; row < names.count(); ++row) {
        const intptr_t index = names.data(row);
        // Tested at full width, before the narrowing to int16_t, so that each index returned can
        // be used on archive.entries without another check.
        if (index >= 0 && static_cast<size_t>(index) < archive.entries.size()) {
            found.push_back(static_cast<int16_t>(index));
        }
    }
    return found;
}

// One picture's place on the sheet. Cells stand in the library's listing order, and a cell's
// position in Layout::cells alone decides its row and column.
struct Cell {
    int16_t index;
    std::string name;
    int width, height;  // as drawn
    // A position rather than a pointer, because plan_cells still appends to the palettes while it
    // makes cells, and a growing vector moves its elements.
    size_t palette;     // into Layout::palettes
};

// The plan of the whole sheet, made before any pixel is drawn: plan_cells fills the cells and
// palettes, lay_out derives the measures from them, and draw_band then reads both. Only not_drawn
// still changes during drawing.
struct Layout {
    std::vector<Cell> cells;
    std::vector<PaletteInUse> palettes;
    bool palette_set = false;  // palettes[0] is the library's palette already
    int columns = 1;
    int cell_width = 0;
    // Starts at the larger size; lay_out lowers it to 1 for the whole sheet as soon as one name is
    // too wide.
    int font_scale = 2;
    int label_height = 0;
    std::vector<int> row_heights;  // the tallest picture of each row
    int64_t width = 0, height = 0;
    size_t not_drawn = 0;  // pictures left out or left blank, each told on stderr
};

// Called for a picture that cannot be measured (plan_cells, which then makes no cell) or cannot be
// drawn (draw_band, which keeps the cell). A picture without a cell never reaches draw_band, so
// none is counted twice.
void tell_not_drawn(const CommandError& error, Layout& layout) {
    std::cerr << "podkit: " << printable(error.what()) << " (not drawn)\n";
    ++layout.not_drawn;
}

// Makes a cell for every picture that can be measured and gathers the palettes they need, each
// once. Only picture_size is guarded: an error from apply_palette or rule_palette is not caught
// here and ends the planning.
void plan_cells(const Archive& archive, const std::vector<int16_t>& indices,
                const PaletteChoice& choice, int scale, Layout& layout) {
    // A palette named by the user serves the whole sheet: it becomes palettes[0], and every cell
    // keeps palette 0.
    const bool chosen = !choice.file.empty() || !choice.entry.empty();
    if (chosen) {
        layout.palettes.push_back(apply_palette(archive, choice, -1));
        layout.palette_set = true;
    }
    // From the entry a palette comes from to its position in layout.palettes. Pictures that share
    // a palette entry share one position, which lets draw_band skip needless switches and
    // note_palettes count them together.
    std::map<int16_t, size_t> by_entry;
    for (const int16_t index : indices) {
        // A picture the library cannot show is told and left out; the others are still drawn.
        int16_t width = 0, height = 0;
        try {
            picture_size(archive, index, width, height);
        } catch (const CommandError& error) {
            tell_not_drawn(error, layout);
            continue;
        }
        size_t palette = 0;
        if (!chosen) {
            PaletteInUse rule = rule_palette(archive, index);
            const auto known = by_entry.find(rule.entry);
            if (known != by_entry.end()) {
                palette = known->second;
            } else {
                palette = layout.palettes.size();
                // The key is copied out of rule before the next line moves rule away.
                by_entry.emplace(rule.entry, palette);
                layout.palettes.push_back(std::move(rule));
            }
        }
        layout.cells.push_back({index, archive.entries[static_cast<size_t>(index)].name,
                                width * scale, height * scale, palette});
    }
}

// Turns the cell sizes into the measures of the sheet. The cells must not be empty and columns
// must be at least 1, or the loop over rows would not advance; the caller sees to both.
void lay_out(Layout& layout, int columns) {
    layout.columns = columns;
    // All columns share one width, that of the widest picture or of the widest name at font scale
    // 1. A name therefore fits its cell at scale 1 whatever the pictures measure.
    for (const Cell& cell : layout.cells)
        layout.cell_width = std::max({layout.cell_width, cell.width, text_width(cell.name, 1)});
    // Names are drawn twice the font's size when every one of them fits the cell.
    for (const Cell& cell : layout.cells) {
        if (text_width(cell.name, 2) > layout.cell_width) layout.font_scale = 1;
    }
    layout.label_height = kLabelGap + kGlyphHeight * layout.font_scale;
    layout.height = kGap;
    // Steps from the first cell of one row to that of the next: 10 cells in 4 columns give first =
    // 0, 4 and 8, and the last row holds 2.
    for (size_t first = 0; first < layout.cells.size(); first += static_cast<size_t>(columns)) {
        int tallest = 0;
        for (size_t i = first; i < std::min(layout.cells.size(), first + columns); ++i)
            tallest = std::max(tallest, layout.cells[i].height);
        layout.row_heights.push_back(tallest);
        layout.height += tallest + layout.label_height + kGap;
    }
    // One gap at the left edge and one after each column: 4 columns of 320 pixels give 12 + 4 *
    // 332 = 1340. The product is taken in 64 bits because the size limit is checked only
    // afterwards.
    layout.width = kGap + int64_t{columns} * (layout.cell_width + kGap);
}

// Copies the picture row by row with its top left corner at x, y. Nothing is clipped, so the
// picture must lie wholly inside the band.
void paste(podtool::RgbPicture& band, const podtool::RgbPicture& picture, int x, int y) {
    for (int row = 0; row < picture.height; ++row) {
        std::copy_n(picture.pixels.begin() + static_cast<ptrdiff_t>(row) * picture.width,
                    picture.width,
                    band.pixels.begin() + static_cast<ptrdiff_t>(y + row) * band.width + x);
    }
}

// Repacks each 0xRRGGBB pixel as three bytes, red first, and hands the rows on from the top down.
// Stops at the first row the writer refuses; the reason is then in writer.error().
bool write_rows(hostkit::PngWriter& writer, const podtool::RgbPicture& band) {
    std::vector<uint8_t> row(static_cast<size_t>(band.width) * 3);
    for (int y = 0; y < band.height; ++y) {
        const uint32_t* pixels = band.pixels.data() + static_cast<ptrdiff_t>(y) * band.width;
        for (int x = 0; x < band.width; ++x) {
            row[3 * static_cast<size_t>(x)] = static_cast<uint8_t>(pixels[x] >> 16);
            row[3 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(pixels[x] >> 8);
            row[3 * static_cast<size_t>(x) + 2] = static_cast<uint8_t>(pixels[x]);
        }
        if (!writer.write_row(row.data())) return false;
    }
    return true;
}

// Draws one row of pictures with their names, and the gap below it.
podtool::RgbPicture draw_band(const Archive& archive, Layout& layout, size_t row, int scale,
                              size_t& palette_in_force) {
    podtool::RgbPicture band;
    band.width = static_cast<int32_t>(layout.width);
    // Each band ends with the gap below its names. With the strip of kGap rows written first, the
    // bands add up to exactly layout.height, the height given to writer.begin.
    band.height = layout.row_heights[row] + layout.label_height + kGap;
    band.pixels.assign(static_cast<size_t>(band.width) * static_cast<size_t>(band.height),
                       kBackground);
    const size_t first = row * static_cast<size_t>(layout.columns);
    for (size_t i = first; i < std::min(layout.cells.size(), first + layout.columns); ++i) {
        const Cell& cell = layout.cells[i];
        // The palette is state of the library that outlasts a call, so it is set only when the
        // cell needs another one. palette_in_force belongs to the caller and carries over from
        // band to band.
        if (cell.palette != palette_in_force) {
            set_palette(archive, layout.palettes[cell.palette]);
            palette_in_force = cell.palette;
        }
        // With cells 320 wide, the third column (i - first = 2) starts at 12 + 2 * 332 = 676.
        const int left = kGap + static_cast<int>(i - first) * (layout.cell_width + kGap);
        try {
            const podtool::RgbPicture picture =
                draw_entry(archive, cell.index, static_cast<int16_t>(scale));
            // Centred across the cell and standing on the line of names.
            paste(band, picture, left + (layout.cell_width - picture.width) / 2,
                  layout.row_heights[row] - picture.height);
        } catch (const CommandError& error) {
            // Sized but unreadable (its data cut off): the cell keeps its name, blank above it.
            tell_not_drawn(error, layout);
        }
        // Drawn outside the try, so a failed picture still gets its name. The centring offset
        // cannot be negative: lay_out chose a font scale at which every name fits.
        draw_text(band, left + (layout.cell_width - text_width(cell.name, layout.font_scale)) / 2,
                  layout.row_heights[row] + kLabelGap, cell.name, layout.font_scale, kLabel);
    }
    return band;
}

// Tells which palettes the sheet uses. Each palette in the list has at least one picture, as
// plan_cells adds a palette only along with a cell that uses it.
void note_palettes(const Layout& layout) {
    if (layout.palettes.size() == 1) {
        notes() << "palette: " << layout.palettes[0].source << '\n';
        return;
    }
    std::vector<size_t> uses(layout.palettes.size(), 0);
    for (const Cell& cell : layout.cells)
        ++uses[cell.palette];
    notes() << "palettes:\n";
    for (size_t i = 0; i < layout.palettes.size(); ++i) {
        notes() << "  " << layout.palettes[i].source << " for " << uses[i]
                << (uses[i] == 1 ? " picture\n" : " pictures\n");
    }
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
    // Shared with the callback, which runs when the command line is parsed, after this function
    // has returned.
    auto options = std::make_shared<Options>();
    auto* command =
        add_command(app, "sheet", "Draw every raw picture of a folder on one PNG, named");
    if (!defines(*command)) return;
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
    add_quiet_flag(command);
    command->footer(
        "Without --palette, each picture is drawn with the palette the palette rule "
        "gives it. A sheet has at most 8192 x 8192 = 67108864 pixels.");
    command->callback([options] {
        // The output name and an existing file are checked first, before any work on the archive.
        if (!has_extension(options->out, ".png")) fail_usage(options->out + ": write a .png file");
        check_overwrite(options->out, options->force);
        const Archive archive = open_archive(options->archive);
        const std::vector<int16_t> indices = pictures_in(archive, options->folder);
        if (indices.empty()) {
            fail(archive.path + ": no raw picture entries (*.RAW)" +
                 (options->folder.empty() ? "" : " in " + options->folder));
        }
        Layout layout;
        plan_cells(archive, indices, options->palette, options->scale, layout);
        if (layout.cells.empty()) {
            fail(archive.path + ": none of the " + std::to_string(indices.size()) +
                 " raw picture entries can be drawn; nothing written");
        }
        // Fewer pictures than columns would leave empty columns at the right: 2 pictures with the
        // default of 4 make a sheet 2 wide.
        lay_out(layout, std::min(options->columns, static_cast<int>(layout.cells.size())));
        // Must come before the output is opened and before the casts to int32_t below. Both sides
        // are positive, so a product within the limit also keeps each side within 32 bits.
        if (layout.width * layout.height > kMaxSheetPixels) {
            fail(archive.path + ": a sheet of " + std::to_string(indices.size()) +
                 " pictures would be " + std::to_string(layout.width) + " x " +
                 std::to_string(layout.height) + " pixels, more than the " +
                 std::to_string(kMaxSheetPixels) +
                 " (8192 x 8192) a sheet may have; choose fewer with --dir, or a smaller --scale");
        }
        note_palettes(layout);

        Output out(options->out, options->force, file_id(archive.path));
        PngToOutput sink(out);
        hostkit::PngWriter writer;
        writer.favour_speed();
        // The PNG is given its full size before the first row. From here on, written turns false
        // at the first failure, and the remaining steps are skipped.
        bool written = writer.begin(PngToOutput::write, &sink, static_cast<int32_t>(layout.width),
                                    static_cast<int32_t>(layout.height));
        podtool::RgbPicture top;
        top.width = static_cast<int32_t>(layout.width);
        top.height = kGap;
        top.pixels.assign(static_cast<size_t>(top.width) * kGap, kBackground);
        written = written && write_rows(writer, top);
        // One past the last palette matches no cell, so the first picture sets its palette. A
        // palette chosen by the user is already set, as number 0.
        size_t palette_in_force = layout.palette_set ? 0 : layout.palettes.size();
        for (size_t row = 0; written && row < layout.row_heights.size(); ++row)
            written = write_rows(writer,
                                 draw_band(archive, layout, row, options->scale, palette_in_force));
        written = written && writer.finish();
        // The outcome goes to the sink, with the writer's error, before the file is committed.
        sink.finish(written, writer.error());
        out.commit();
        notes() << "wrote " << printable(options->out) << " (" << layout.cells.size()
                << " pictures, " << layout.width << " x " << layout.height << ")\n";
        // Checked only now because draw_band can still add to the count. The sheet is kept, yet
        // the command fails, so a script notices the gaps.
        if (layout.not_drawn > 0) {
            fail(std::to_string(layout.not_drawn) + " of " + std::to_string(indices.size()) +
                 (indices.size() == 1 ? " picture" : " pictures") + " not drawn");
        }
    });
}

}  // namespace podcli
