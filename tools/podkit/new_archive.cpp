#include "new_archive.h"

#include <cerrno>

#include "archive_writer.h"
#include "cli.h"

namespace podcli {

int64_t write_new_archive(const std::string& out, bool force, const NewArchive& archive,
                          pod::NameCheck names) {
    const pod::Layout layout = pod::plan_archive(archive.entries, names);
    if (layout.problem != pod::LayoutProblem::none) {
        fail(out + ": " + podtool::layout_message(layout, archive.entries));
    }
    Output output(out, force, archive.archive);
    const auto write = [&](const uint8_t* bytes, size_t count) {
        output.write(bytes, count);  // fails with the system's reason
        return true;
    };
    const pod::WriteResult result =
        pod::write_archive(archive.header.data(), archive.entries, layout, archive.read, write);
    const std::string source =
        result.entry < archive.sources.size() ? archive.sources[result.entry] : out;
    switch (result.problem) {
        case pod::WriteProblem::none:
            break;
        case pod::WriteProblem::write_failed:
            fail(out + ": cannot be written");
        case pod::WriteProblem::read_failed:
            fail_system(source, errno);
        case pod::WriteProblem::data_short:
            fail(source + ": shorter than when it was measured; nothing written");
        case pod::WriteProblem::data_long:
            fail(source + ": grew while it was packed; nothing written");
    }
    output.commit();
    return layout.length;
}

}  // namespace podcli
