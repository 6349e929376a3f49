// podkit ls ARCHIVE: the directory as the library lists it, a sizes list and a names list side
// by side, filtered by directory and extension as PODLISTDIR filters. --long gives one entry a
// line instead (index, offset, size, full name), in the order --sort asks for.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "host_list.h"
#include "json.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// Has PODLISTDIR fill two host lists, one of sizes and one of names, and prints them in one of
// three forms. The directory and extension filters are applied in that call, so they hold for each
// form. The long and JSON forms use the names list alone: a row's data value is an index into the
// archive's entries, and ordered_rows drops rows without a valid one before it sorts. The plain
// table instead pairs the texts of both lists by row number.
struct Options {
    std::string path;
    std::string dir;
    std::string ext;
    std::string sort;  // "", name, size or offset
    bool long_form = false;
    bool json = false;
};

// Columns of the names row: name 0 to 7, extension 9 to 11, directory from 14.
std::string column(const std::string& row, size_t from, size_t count) {
    // A row may end before the column starts, and substr throws when the start lies beyond the
    // end.
    if (from >= row.size()) return {};
    std::string text = row.substr(from, count);
    // For "TEX     " the last non-blank is at 2, so erasing starts at 3. For blanks only, npos + 1
    // wraps to 0 and the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The rows of the names list in the order asked for: as listed, or by name, size or offset
// (numbers as numbers), ties in archive order.
std::vector<intptr_t> ordered_rows(const Archive& archive, const HostList& names,
                                   const std::string& key) {
    std::vector<intptr_t> rows;
    for (intptr_t row = 0; row < names.count(); ++row) {
        // The unchecked lookups by names.data here and in the two printers rely on this test.
        const intptr_t index = names.data(row);
        if (index >= 0 && static_cast<size_t>(index) < archive.entries.size()) rows.push_back(row);
    }
    if (key.empty()) return rows;
    const auto entry = [&](intptr_t row) -> const EntryInfo& {
        return archive.entries[static_cast<size_t>(names.data(row))];
    };
    // Sizes compare as numbers, so 9 comes before 10, which a text sort would reverse. Equal keys
    // fall through to the entry index.
    std::stable_sort(rows.begin(), rows.end(), [&](intptr_t a, intptr_t b) {
        const EntryInfo &x = entry(a), &y = entry(b);
        if (key == "size" && x.size != y.size) return x.size < y.size;
        if (key == "offset" && x.offset != y.offset) return x.offset < y.offset;
        if (key == "name") {
            const std::string p = hostkit::normalise_name(x.name),
                              q = hostkit::normalise_name(y.name);
            if (p != q) return p < q;
        }
        return x.index < y.index;
    });
    return rows;
}

void print_long(const Archive& archive, const HostList& names, const std::string& key) {
    std::string lines;
    for (const intptr_t row : ordered_rows(archive, names, key))
        append_entry_row(lines, archive.entries[static_cast<size_t>(names.data(row))]);
    print(lines);
}

void print_json(const Archive& archive, const HostList& names, const std::string& key) {
    const char* separator = "\n ";
    std::cout << "[";
    for (const intptr_t row : ordered_rows(archive, names, key)) {
        const EntryInfo& entry = archive.entries[static_cast<size_t>(names.data(row))];
        // Name, extension and directory are cut from the list's row, while the numbers and the
        // path come from the archive entry. A row of 14 characters or fewer has an empty
        // directory.
        const std::string text = names.text(row);
        std::cout << separator << "{\"index\": " << entry.index
                  << ", \"name\": " << json_string(column(text, 0, 8))
                  << ", \"extension\": " << json_string(column(text, 9, 3))
                  << ", \"directory\": " << json_string(text.size() > 14 ? text.substr(14) : "")
                  << ", \"offset\": " << entry.offset << ", \"size\": " << entry.size
                  << ", \"path\": " << json_string(entry.name) << "}";
        separator = ",\n ";
    }
    std::cout << (separator[0] == ',' ? "\n]\n" : "]\n");
}

void print_table(const HostList& sizes, const HostList& names) {
    const intptr_t rows = std::max(sizes.count(), names.count());
    std::vector<std::string> size_texts;  // read once: the column's width comes first
    size_texts.reserve(static_cast<size_t>(std::max<intptr_t>(rows, 0)));
    // Starts at the width of the heading "size": with sizes 12 and 345 the column stays 4 wide and
    // 12 gets two blanks in front.
    size_t width = 4;
    for (intptr_t row = 0; row < rows; ++row) {
        const std::string text = sizes.text(row);
        width = std::max(width, text.size());
        size_texts.push_back(printable(text));
    }
    // Each line: the size right-aligned in the column, two spaces, the names row.
    std::string lines;
    const auto add_line = [&](const std::string& size, const std::string& name) {
        // The test keeps the unsigned subtraction from wrapping to a huge count when the text is
        // wider than the column.
        if (size.size() < width) lines.append(width - size.size(), ' ');
        lines += size;
        lines += "  ";
        lines += name;
        lines += '\n';
    };
    add_line("size", "name     ext  directory");
    for (intptr_t row = 0; row < rows; ++row)
        add_line(size_texts[static_cast<size_t>(row)], printable(names.text(row)));
    print(lines);
}

}  // namespace

void add_ls_command(CLI::App& app) {
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "ls", "List an archive's entries as the library lists them");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->path, "Archive to read")->required();
    command->add_option("--dir", options->dir,
                        "Only entries in this directory, e.g. ART or ART/TEX (not those below it)");
    command->add_option("--ext", options->ext, "Only entries with this extension, without the dot");
    command->add_flag("-l,--long", options->long_form,
                      "One entry a line: index, offset, size, full stored name");
    command
        ->add_option("--sort", options->sort,
                     "Order of --long and --json rows: name, size or offset (numbers as "
                     "numbers); without them, size lets the sizes list sort itself (as text)")
        ->check(CLI::IsMember({"name", "size", "offset"}));
    command->add_flag("--json", options->json,
                      "Print index, name, extension, directory, offset, size and path per entry");
    command->callback([options] {
        const Archive archive = open_archive(options->path);
        std::string dir = options->dir;
        // Stored directories are separated by backslashes, so ART/TEX is passed on as ART\TEX.
        std::replace(dir.begin(), dir.end(), '/', '\\');

        const bool rows = options->long_form || options->json;
        // Checked before any listing, so that name or offset without --long or --json ends in a
        // usage error instead of being ignored.
        if (!rows && !options->sort.empty() && options->sort != "size") {
            fail_usage("--sort " + options->sort +
                       " orders --long or --json rows; the plain view sorts only its sizes");
        }
        // Only the sizes list is told to sort, and only for the plain table; the names keep the
        // listed order, so a size need not belong to the name beside it.
        HostList sizes(!rows && options->sort == "size");
        HostList names(false);
        // The call names no archive, so open_archive has to come before it. A negative result is
        // an error code, any other the number of entries listed.
        const int16_t listed =
            PODLISTDIR(sizes.handle(), names.handle(), dir.c_str(), options->ext.c_str());
        if (listed < 0) fail(archive.path, listed);

        if (options->json) {
            print_json(archive, names, options->sort);
            return;
        }
        if (options->long_form) {
            print_long(archive, names, options->sort);
            return;
        }
        print_table(sizes, names);
        std::cout << listed << " of " << archive.entries.size() << " entries listed\n";
    });
}

}  // namespace podcli
