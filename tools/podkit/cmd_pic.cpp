// podkit pic ARCHIVE ENTRY -o OUT: a raw picture as an 8-bit BMP file (the library's own
// export) or as a PNG of what the library's display draws.
#include <cerrno>
#include <iostream>
#include <memory>

#include "cli.h"
#include "output.h"
#include "picture_host.h"
#include "podkit/podkit.h"

namespace podcli {

void add_pic_command(CLI::App& app) {
    struct Options {
        std::string archive, entry, out;
        PaletteChoice palette;
        int scale = 1;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("pic", "Save a raw picture entry as BMP or PNG");
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command->add_option("ENTRY", options->entry, "Picture entry (@index or name)")->required();
    command->add_option("-o,--output", options->out, "Picture to write (.bmp or .png)")->required();
    add_palette_options(command, options->palette);
    auto* scale = command->add_option("--scale", options->scale, "Enlargement of a PNG")
                      ->check(CLI::Range(1, 16))
                      ->capture_default_str();
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
    command->callback([options, scale] {
        const bool png = has_extension(options->out, ".png");
        if (!png && !has_extension(options->out, ".bmp")) {
            fail_usage(options->out + ": write a .bmp or a .png file");
        }
        if (!png && scale->count() > 0) fail_usage("--scale applies to PNG output only");
        check_overwrite(options->out, options->force);
        const Archive archive = open_archive(options->archive);
        const int16_t index = find_entry(archive, options->entry);
        apply_palette(archive, options->palette);

        if (!png) {
            Output out(options->out, options->force, file_id(archive.path));
            errno = 0;
            const int16_t result = PODSAVEPIC(out.path().c_str(), index);
            if (result < 0) fail(options->out, result, errno);
            out.commit();
            std::cout << "wrote " << options->out << '\n';
            return;
        }
        const podtool::RgbPicture picture =
            draw_entry(archive, index, static_cast<int16_t>(options->scale));
        if (picture.pixels.empty()) fail(options->entry + ": the picture has no rows to draw");
        Output out(options->out, options->force, file_id(archive.path));
        std::string error;
        errno = 0;
        if (!podtool::write_png(out.path(), picture, error)) {
            if (errno != 0) fail_system(out.shown(), errno);
            fail(out.about_target(error));
        }
        out.commit();
        std::cout << "wrote " << options->out << " (" << picture.width << " x " << picture.height
                  << ")\n";
    });
}

}  // namespace podcli
