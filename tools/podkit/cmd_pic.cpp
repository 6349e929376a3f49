// podkit pic ARCHIVE ENTRY -o OUT: a raw picture as an 8-bit BMP file (the library's own
// export), or as an indexed PNG that holds the same indices and colours, each pixel enlarged
// by --scale.
#include <cerrno>
#include <iostream>
#include <memory>

#include "cli.h"
#include "hostkit/png_write.h"
#include "output.h"
#include "picture_host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// The entry as the library exports it: a raw picture's bytes are its indices, top row first,
// in the width and height the library gives its size; the colours are the palette's.
hostkit::IndexedPicture export_indexed(const Archive& archive, int16_t index,
                                       const PaletteInUse& palette) {
    // The index is used unchecked as a subscript, so the caller has to pass one that find_entry
    // returned for this same archive.
    const EntryInfo& entry = archive.entries[static_cast<size_t>(index)];
    int16_t width = 0, height = 0;
    picture_size(archive, index, width, height);
    // This has to come before the casts to size_t below: a width of -1 would turn into an enormous
    // count there.
    if (width <= 0 || height <= 0) fail(entry.name + ": the picture has no rows to draw");
    hostkit::IndexedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colours = palette.colours;
    // One byte per pixel, so 320 x 200 takes 64000 bytes. Two int16_t sides multiply to at most
    // 32767 * 32767 = 1073676289, which still fits the int32_t length on the next line.
    picture.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int32_t length = static_cast<int32_t>(picture.indices.size());
    errno = 0;
    const int32_t got =
        FILEREADSTRING(picture.indices.data(), entry.offset, length, archive.path.c_str());
    if (got < 0) fail(archive.path, got, errno);
    // A short read is no error code, so it needs its own test; without it the missing rows would
    // keep the zeros that resize put there and pass as pixels of colour 0.
    if (got < length)
        fail(archive.path + ": " + entry.name + ": the data run past the archive's end");
    return picture;
}

}  // namespace

void add_pic_command(CLI::App& app) {
    struct Options {
        std::string archive, entry, out;
        PaletteChoice palette;
        int scale = 1;
        bool force = false;
    };
    // Shared ownership, because the parser fills these fields and runs the callback after this
    // function has returned.
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "pic", "Save a raw picture entry as BMP or PNG");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command
        ->add_option("ENTRY", options->entry,
                     "Picture entry (@index, name, bare file name or pattern)")
        ->required();
    command
        ->add_option("-o,--output", options->out,
                     "Picture to write: .bmp (8-bit) or .png (indexed, the same indices)")
        ->required();
    add_palette_options(command, options->palette);
    auto* scale = command->add_option("--scale", options->scale, "Enlargement of a PNG")
                      ->check(CLI::Range(1, 16))
                      ->capture_default_str();
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
    add_quiet_flag(command);
    command->callback([options, scale] {
        const bool png = has_extension(options->out, ".png");
        if (!png && !has_extension(options->out, ".bmp")) {
            fail_usage(options->out + ": write a .bmp or a .png file");
        }
        // Counts whether the option was given, not what it holds: --scale 1 with a .bmp is refused
        // too, although 1 is also the default.
        if (!png && scale->count() > 0) fail_usage("--scale applies to PNG output only");
        check_overwrite(options->out, options->force);
        const Archive archive = open_archive(options->archive);
        const int16_t index = find_entry(archive, options->entry);
        // Done before the two formats part: the PNG takes its colours from the returned value,
        // while PODSAVEPIC is handed just a path and an index.
        const PaletteInUse palette = apply_palette(archive, options->palette, index);
        notes() << "palette: " << palette.source << '\n';

        if (!png) {
            Output out(options->out, options->force, file_id(archive.path));
            errno = 0;
            // The library writes to the path that Output supplies, not to the user's; commit is
            // reached only when the result is not negative.
            const int16_t result = PODSAVEPIC(out.path().c_str(), index);
            if (result < 0) fail(options->out, result, errno);
            out.commit();
            notes() << "wrote " << printable(options->out) << '\n';
            return;
        }
        // Reads the whole picture before Output is set up, so an entry with missing data fails
        // before any output is begun.
        const hostkit::IndexedPicture picture = export_indexed(archive, index, palette);
        Output out(options->out, options->force, file_id(archive.path));
        PngToOutput sink(out);
        std::string error;
        sink.finish(
            hostkit::write_indexed_png(PngToOutput::write, &sink, picture, options->scale, error),
            error);
        out.commit();
        // The size told is that of the enlarged image: 320 x 200 at --scale 3 is reported as 960 x
        // 600.
        notes() << "wrote " << printable(options->out) << " (" << picture.width * options->scale
                << " x " << picture.height * options->scale << ", indexed)\n";
    });
}

}  // namespace podcli
