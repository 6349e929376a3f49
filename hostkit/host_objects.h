// The things a host hands to the library's exports, made through the host API and destroyed
// on every way out: list boxes, device contexts, memory blocks and the loaded archive's lock.
// A handle of 0 means the object could not be made; valid() says so and the host decides what
// that means to its user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "podkit/podkit.h"

namespace hostkit {

class HostList {
public:
    explicit HostList(bool sorted = false);
    ~HostList();
    HostList(const HostList&) = delete;
    HostList& operator=(const HostList&) = delete;

    bool valid() const { return handle_ != 0; }
    podkit_handle handle() const { return handle_; }
    intptr_t count() const;                // 0 for a list that could not be made
    std::string text(intptr_t row) const;  // empty for a row it does not hold
    intptr_t data(intptr_t row) const;     // LB_ERR for a row it does not hold
    void reset();
    // Appends a row (not sorted in, whatever the list is); false when the list refused it.
    bool append(std::string_view text);

private:
    podkit_handle handle_;
};

// A device context with a true-colour surface of width x height pixels.
class HostDc {
public:
    HostDc(int width, int height);  // no dc for a size outside 1 to 32767
    ~HostDc();
    HostDc(const HostDc&) = delete;
    HostDc& operator=(const HostDc&) = delete;

    bool valid() const { return handle_ != 0; }
    podkit_handle handle() const { return handle_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // width * height pixels 0x00RRGGBB, top row first; null for a dc that could not be made.
    const uint32_t* bits() const;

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

// Holds the loaded archive's lock for the scope; result() is HOSTARCHIVELOCK's (1 when held,
// POD_ERR_STATE without a loaded directory, POD_ERR_CHANGED when not had within 10 s).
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

}  // namespace hostkit
