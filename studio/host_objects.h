// The things the editor hands to the library, made through the host API and destroyed on every
// way out: list boxes, device contexts, memory blocks and the archive lock.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

#include "podkit/podkit.h"

namespace studio {

// "FILE: text of the result code", the one form every failure is shown in.
QString failure_text(const QString& file, int32_t code);

// A path as the library takes it (the local 8-bit encoding); empty when it is longer than the
// library keeps (255 characters), since a cut path would name another file.
QByteArray library_path(const QString& path);

class HostList {
public:
    explicit HostList(bool sorted = false);
    ~HostList();
    HostList(const HostList&) = delete;
    HostList& operator=(const HostList&) = delete;

    bool valid() const { return handle_ != 0; }
    podkit_handle handle() const { return handle_; }
    int count() const;
    QByteArray text(int row) const;  // empty for a row it does not hold
    intptr_t data(int row) const;    // LB_ERR for a row it does not hold
    void reset();
    void append(const QByteArray& text);

private:
    podkit_handle handle_;
};

// A device context with a true-colour surface; image() shows its bits without a copy, valid as
// long as the device context lives.
class HostDc {
public:
    HostDc(int width, int height);
    ~HostDc();
    HostDc(const HostDc&) = delete;
    HostDc& operator=(const HostDc&) = delete;

    bool valid() const { return handle_ != 0; }
    podkit_handle handle() const { return handle_; }
    QImage image() const;

private:
    podkit_handle handle_;
    int width_;
    int height_;
};

// A movable memory block of the library's.
class HostBlock {
public:
    explicit HostBlock(int32_t size);
    ~HostBlock();
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;

    bool valid() const { return handle_ != 0; }
    podkit_handle handle() const { return handle_; }

private:
    podkit_handle handle_;
};

// Holds the loaded archive's lock for the scope; result() is HOSTARCHIVELOCK's (1 when held).
class ArchiveLock {
public:
    explicit ArchiveLock(bool exclusive);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    int16_t result() const { return result_; }
    bool held() const { return result_ == 1; }

private:
    int16_t result_;
};

}  // namespace studio
