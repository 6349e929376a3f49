#include "mount_fs.h"

#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "mount_archive.h"
#include "mount_tree.h"
#include "pending_write.h"

namespace podmount {
namespace {

// A file opened on the mount: the entry as it was at the open.
struct OpenFile {
    int16_t index;
    uint64_t node;
    Entry base;
    bool writes;
    pid_t opener;  // the process that opened it
};

// The new bytes of an entry open for writing, shared by every handle writing it.
struct Pending {
    Entry base;  // the entry the bytes replace: a change of it meanwhile fails the write
    PendingWrite bytes;
    int handles = 0;
    bool dirty = false;    // written or cut since it was opened or last stored
    bool written = false;  // bytes written since then: a cut alone is not stored
    bool failed = false;   // a replacement was refused: nothing more is stored
};

struct State {
    MountArchive archive;
    Tree tree;
    MountOptions options;
    uid_t uid = 0;
    gid_t gid = 0;
    std::map<int16_t, std::unique_ptr<Pending>> pending;
    // Open files by handle number (never 0): those still open when the mount ends go with it.
    std::map<uint64_t, std::unique_ptr<OpenFile>> files;
    uint64_t next_handle = 1;
};

State& state() {
    return *static_cast<State*>(fuse_get_context()->private_data);
}

void note(const State& s, const std::string& text) {
    if (s.options.foreground) std::fprintf(stderr, "podkit mount: %s\n", text.c_str());
}

// Shows another program's change of the archive.
void refresh(State& s) {
    if (s.archive.refresh()) s.tree = Tree(s.archive.entries());
}

OpenFile* open_file(const fuse_file_info* fi) {
    const auto found = state().files.find(fi->fh);
    return found == state().files.end() ? nullptr : found->second.get();
}

// The bytes being written for the file, when it reads them: its own writes, or another
// handle's writes of the same entry as it was opened.
Pending* pending_of(State& s, const OpenFile& file) {
    const auto found = s.pending.find(file.index);
    if (found == s.pending.end()) return nullptr;
    if (!file.writes && !same_entry(found->second->base, file.base)) return nullptr;
    return found->second.get();
}

// The process (thread group) of the thread that made the request.
pid_t caller_process() {
    const pid_t thread = fuse_get_context()->pid;
    std::ifstream status("/proc/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Tgid:", 0) == 0) return static_cast<pid_t>(std::atol(line.c_str() + 5));
    }
    return thread;
}

const Entry* entry_of(const State& s, const Node& node) {
    if (node.folder || node.entry < 0) return nullptr;
    return &s.archive.entries()[static_cast<size_t>(node.entry)];
}

void fill_stat(const State& s, const Node& node, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    // Inode numbers of the mount's own, the same for a name as long as the tree stays (libfuse's
    // would change when the kernel forgets a node, and cp takes that for a replaced file).
    st->st_ino = node.number + 1;
    st->st_uid = s.uid;
    st->st_gid = s.gid;
    st->st_mtim = st->st_ctim = st->st_atim = s.archive.time();
    if (node.folder) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2 + node.folders;
        return;
    }
    const Entry& entry = *entry_of(s, node);
    st->st_mode = S_IFREG | (s.options.read_only ? 0444 : 0644);
    st->st_nlink = 1;
    int64_t size = entry.size < 0 ? 0 : entry.size;
    const auto found = s.pending.find(entry.index);
    if (found != s.pending.end() && same_entry(found->second->base, entry))
        size = found->second->bytes.length();
    st->st_size = size;
    st->st_blocks = (size + 511) / 512;
    st->st_blksize = 65536;
}

void* on_init(fuse_conn_info* conn, fuse_config* cfg) {
    // An open with O_TRUNC arrives as such, not as a cut of the entry by itself.
    if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    conn->want &= ~static_cast<unsigned>(FUSE_CAP_WRITEBACK_CACHE);
    cfg->kernel_cache = 0;
    cfg->use_ino = 1;
    cfg->entry_timeout = 1.0;
    cfg->attr_timeout = 1.0;
    cfg->negative_timeout = 0.0;
    return fuse_get_context()->private_data;
}

int on_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    State& s = state();
    if (fi != nullptr && open_file(fi) != nullptr) {
        const OpenFile& file = *open_file(fi);
        Node node{false, file.index, {}, 0, file.node};
        if (static_cast<size_t>(file.index) < s.archive.entries().size()) {
            fill_stat(s, node, st);
            if (const Pending* pending = pending_of(s, file)) st->st_size = pending->bytes.length();
            return 0;
        }
    }
    refresh(s);
    const Node* node = s.tree.find(path);
    if (node == nullptr) return -ENOENT;
    fill_stat(s, *node, st);
    return 0;
}

int on_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    State& s = state();
    refresh(s);
    const Node* node = s.tree.find(path);
    if (node == nullptr) return -ENOENT;
    if (!node->folder) return -ENOTDIR;
    const auto flags = static_cast<fuse_fill_dir_flags>(0);
    fill(buffer, ".", nullptr, 0, flags);
    fill(buffer, "..", nullptr, 0, flags);
    for (const auto& [name, number] : node->children)
        fill(buffer, name.c_str(), nullptr, 0, flags);
    return 0;
}

// The entry's present bytes, where a write that does not start from nothing begins.
int load_entry(State& s, const Entry& entry, PendingWrite& bytes) {
    std::vector<uint8_t> piece(65536);
    for (int64_t at = 0; at < entry.size;) {
        const ssize_t got = s.archive.read(entry, at, piece.data(), piece.size());
        if (got <= 0) return got < 0 ? static_cast<int>(got) : -EIO;
        if (const int put = bytes.write(at, piece.data(), static_cast<size_t>(got)); put < 0)
            return put;
        at += got;
    }
    return 0;
}

int on_open(const char* path, fuse_file_info* fi) {
    State& s = state();
    refresh(s);
    const Node* node = s.tree.find(path);
    if (node == nullptr) return -ENOENT;
    if (node->folder) return -EISDIR;
    const Entry entry = *entry_of(s, *node);  // a copy: a read may load the directory anew
    const bool writes = (fi->flags & O_ACCMODE) != O_RDONLY;
    if (writes && s.options.read_only) return -EROFS;
    if (entry.offset < 0 || entry.size < 0) return -EIO;
    const bool cut = writes && (fi->flags & O_TRUNC) != 0;
    if (writes) {
        std::unique_ptr<Pending>& pending = s.pending[entry.index];
        if (!pending) {
            pending = std::make_unique<Pending>();
            pending->base = entry;
            const int loaded = cut ? 0 : load_entry(s, entry, pending->bytes);
            if (loaded < 0) {
                s.pending.erase(entry.index);
                return loaded;
            }
        }
        if (cut) {
            if (const int resized = pending->bytes.resize(0); resized < 0) {
                if (pending->handles == 0) s.pending.erase(entry.index);
                return resized;
            }
            pending->dirty = true;
        }
        ++pending->handles;
    }
    fi->fh = s.next_handle++;
    s.files[fi->fh] = std::make_unique<OpenFile>(
        OpenFile{entry.index, node->number, entry, writes, writes ? caller_process() : 0});
    fi->keep_cache = 0;
    return 0;
}

int on_read(const char*, char* buffer, size_t count, off_t offset, fuse_file_info* fi) {
    State& s = state();
    if (open_file(fi) == nullptr) return -EBADF;
    const OpenFile& file = *open_file(fi);
    if (const Pending* pending = pending_of(s, file)) {
        return static_cast<int>(pending->bytes.read(offset, buffer, count));
    }
    return static_cast<int>(s.archive.read(file.base, offset, buffer, count));
}

int on_write(const char*, const char* data, size_t count, off_t offset, fuse_file_info* fi) {
    State& s = state();
    if (open_file(fi) == nullptr) return -EBADF;
    Pending* pending = pending_of(s, *open_file(fi));
    if (pending == nullptr || pending->failed) return -EIO;
    if (const int put = pending->bytes.write(offset, data, count); put < 0) return put;
    pending->dirty = pending->written = true;
    return static_cast<int>(count);
}

int on_truncate(const char*, off_t length, fuse_file_info* fi) {
    State& s = state();
    if (s.options.read_only) return -EROFS;
    // Only a file open for writing is cut, as part of writing it anew; an entry by itself
    // keeps its length.
    if (fi == nullptr || open_file(fi) == nullptr || !open_file(fi)->writes) return -EPERM;
    Pending* pending = pending_of(s, *open_file(fi));
    if (pending == nullptr || pending->failed) return -EIO;
    if (const int resized = pending->bytes.resize(length); resized < 0) return resized;
    pending->dirty = true;
    return 0;
}

// Stores the entry's new bytes as one replacement; 0 or -errno.
int store(State& s, Pending& pending) {
    pending.dirty = false;
    // An entry is not cut by itself (truncate, or an open with O_TRUNC that writes nothing):
    // only rewritten. Bytes that another holder of the descriptor writes yet are still stored.
    if (!pending.written) {
        note(s, pending.base.name + ": not stored: cut without being written");
        return -EPERM;
    }
    pending.written = false;
    std::vector<uint8_t> bytes;
    int result = pending.bytes.take_all(bytes);
    if (result == 0) result = s.archive.replace(pending.base, bytes, !s.options.keep_trailer_out);
    refresh(s);
    const std::string name = pending.base.name;
    if (result != 0) {
        pending.failed = true;
        note(s, name + ": not stored: " +
                    (result == EIO ? std::string("the entry or the archive changed meanwhile")
                                   : std::string(std::strerror(result))));
        return -result;
    }
    const auto index = static_cast<size_t>(pending.base.index);
    if (index < s.archive.entries().size()) pending.base = s.archive.entries()[index];
    note(s, "replaced " + name + " (" + std::to_string(bytes.size()) + " bytes)");
    return 0;
}

// A close: the last handle writing the entry stores its bytes, and its caller learns whether
// they were stored. Only a close by the process that opened the file counts: a child that
// inherited the descriptor closes its copy at its exec or exit, in the midst of the writing.
int on_flush(const char*, fuse_file_info* fi) {
    State& s = state();
    if (open_file(fi) == nullptr) return -EBADF;
    const OpenFile& file = *open_file(fi);
    if (!file.writes || caller_process() != file.opener) return 0;
    Pending* pending = pending_of(s, file);
    if (pending == nullptr || pending->handles > 1 || !pending->dirty || pending->failed) return 0;
    return store(s, *pending);
}

int on_release(const char*, fuse_file_info* fi) {
    State& s = state();
    const auto found = s.files.find(fi->fh);
    if (found == s.files.end()) return 0;
    const std::unique_ptr<OpenFile> file = std::move(found->second);
    s.files.erase(found);
    if (!file->writes) return 0;
    Pending* pending = pending_of(s, *file);
    if (pending == nullptr) return 0;
    if (--pending->handles > 0) return 0;
    // Bytes a close left for another handle that has gone meanwhile.
    if (pending->dirty && !pending->failed) store(s, *pending);
    s.pending.erase(file->index);
    return 0;
}

int on_getxattr(const char* path, const char* name, char* value, size_t size) {
    if (std::strcmp(path, "/") != 0 || std::strcmp(name, kPidAttribute) != 0) return -ENODATA;
    const std::string pid = std::to_string(getpid());
    if (size == 0) return static_cast<int>(pid.size());
    if (size < pid.size()) return -ERANGE;
    std::memcpy(value, pid.data(), pid.size());
    return static_cast<int>(pid.size());
}

// Entries are neither made, removed, renamed nor given other attributes here: `podkit add`,
// `remove` and `rename` write such archives anew.
int refuse_path(const char*) {
    return -EPERM;
}
int refuse_two_paths(const char*, const char*) {
    return -EPERM;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = on_init;
    ops.getattr = on_getattr;
    ops.readdir = on_readdir;
    ops.open = on_open;
    ops.read = on_read;
    ops.write = on_write;
    ops.truncate = on_truncate;
    ops.flush = on_flush;
    ops.release = on_release;
    ops.getxattr = on_getxattr;
    ops.mknod = [](const char*, mode_t, dev_t) { return -EPERM; };
    ops.create = [](const char*, mode_t, fuse_file_info*) { return -EPERM; };
    ops.mkdir = [](const char*, mode_t) { return -EPERM; };
    ops.unlink = refuse_path;
    ops.rmdir = refuse_path;
    ops.symlink = refuse_two_paths;
    ops.link = refuse_two_paths;
    ops.rename = [](const char*, const char*, unsigned) { return -EPERM; };
    ops.chmod = [](const char*, mode_t, fuse_file_info*) { return -EPERM; };
    ops.chown = [](const char*, uid_t, gid_t, fuse_file_info*) { return -EPERM; };
    ops.utimens = [](const char*, const timespec*, fuse_file_info*) { return -EPERM; };
    ops.setxattr = [](const char*, const char*, const char*, size_t, int) { return -EPERM; };
    ops.removexattr = [](const char*, const char*) { return -EPERM; };
    ops.fallocate = [](const char*, int, off_t, off_t, fuse_file_info*) { return -EOPNOTSUPP; };
    return ops;
}

// A value inside -o, where ',' and '\' are escaped.
std::string option_value(const std::string& text) {
    std::string value;
    for (const char c : text) {
        if (c == ',' || c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// The libfuse arguments, freed with their object.
struct Arguments {
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    ~Arguments() { fuse_opt_free_args(&args); }
};

}  // namespace

int run_mount(const MountOptions& options, std::string& error) {
    State s;
    s.options = options;
    s.uid = getuid();
    s.gid = getgid();
    if (!s.archive.open(options.archive, error)) return 1;
    s.tree = Tree(s.archive.entries());

    Arguments arguments;
    std::string mount_options =
        "fsname=" + option_value(options.archive) + ",subtype=podkit,default_permissions";
    if (options.read_only) mount_options += ",ro";
    for (const char* word : {"podkit", "-o", mount_options.c_str()}) {
        if (fuse_opt_add_arg(&arguments.args, word) != 0) {
            error = "out of memory";
            return 1;
        }
    }
    const fuse_operations ops = operations();
    fuse* mount = fuse_new(&arguments.args, &ops, sizeof ops, &s);
    if (mount == nullptr) {
        error = "the mount cannot be started";
        return 1;
    }
    if (fuse_mount(mount, options.folder.c_str()) != 0) {
        fuse_destroy(mount);
        error = options.folder + ": cannot be mounted on";
        return 1;
    }
    std::fflush(stdout);
    int status = 0;
    fuse_session* session = fuse_get_session(mount);
    if (fuse_daemonize(options.foreground ? 1 : 0) != 0) {
        error = "cannot go into the background";
        status = 1;
    } else if (fuse_set_signal_handlers(session) != 0) {
        error = "cannot take the signals that end the mount";
        status = 1;
    } else {
        // A signal's number when one ended the loop: a clean end as well.
        if (fuse_loop(mount) < 0) {
            error = "the mount ended with an error";
            status = 1;
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_unmount(mount);
    fuse_destroy(mount);
    // Writes still open: dropped, the archive stays as it was.
    s.pending.clear();
    s.files.clear();
    return status;
}

}  // namespace podmount
