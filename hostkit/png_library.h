// libpng, opened with dlopen at the first PNG read or written: a program that links hostkit and
// handles no PNG (the tool's `--help`, `ls`) never loads it and zlib behind it.
#pragma once

#include <png.h>

#include <csetjmp>
#include <string>

namespace hostkit {

struct PngLibrary {
    decltype(&::png_create_read_struct) create_read_struct = nullptr;
    decltype(&::png_create_write_struct) create_write_struct = nullptr;
    decltype(&::png_create_info_struct) create_info_struct = nullptr;
    decltype(&::png_destroy_read_struct) destroy_read_struct = nullptr;
    decltype(&::png_destroy_write_struct) destroy_write_struct = nullptr;
    decltype(&::png_set_longjmp_fn) set_longjmp_fn = nullptr;
    decltype(&::png_error) error = nullptr;
    decltype(&::png_get_error_ptr) get_error_ptr = nullptr;
    decltype(&::png_get_io_ptr) get_io_ptr = nullptr;
    decltype(&::png_set_read_fn) set_read_fn = nullptr;
    decltype(&::png_set_write_fn) set_write_fn = nullptr;
    decltype(&::png_set_user_limits) set_user_limits = nullptr;
    decltype(&::png_read_info) read_info = nullptr;
    decltype(&::png_get_IHDR) get_IHDR = nullptr;
    decltype(&::png_get_PLTE) get_PLTE = nullptr;
    decltype(&::png_set_packing) set_packing = nullptr;
    decltype(&::png_set_expand_gray_1_2_4_to_8) set_expand_gray_1_2_4_to_8 = nullptr;
    decltype(&::png_set_strip_16) set_strip_16 = nullptr;
    decltype(&::png_set_strip_alpha) set_strip_alpha = nullptr;
    decltype(&::png_set_gray_to_rgb) set_gray_to_rgb = nullptr;
    decltype(&::png_set_interlace_handling) set_interlace_handling = nullptr;
    decltype(&::png_read_update_info) read_update_info = nullptr;
    decltype(&::png_get_rowbytes) get_rowbytes = nullptr;
    decltype(&::png_read_image) read_image = nullptr;
    decltype(&::png_set_IHDR) set_IHDR = nullptr;
    decltype(&::png_set_PLTE) set_PLTE = nullptr;
    decltype(&::png_set_compression_level) set_compression_level = nullptr;
    decltype(&::png_set_filter) set_filter = nullptr;
    decltype(&::png_write_info) write_info = nullptr;
    decltype(&::png_write_row) write_row = nullptr;
    decltype(&::png_write_end) write_end = nullptr;
    std::string failure;  // why libpng could not be had; empty when every function is there

    // What png_jmpbuf gives: the jump buffer that the error handler returns to.
    std::jmp_buf& jump_buffer(png_structp png) const {
        return *set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
    }
};

// Opened at the first call, once for the life of the program; check `failure` first.
const PngLibrary& png_library();

}  // namespace hostkit
