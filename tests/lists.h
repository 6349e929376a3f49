// A list box for tests, destroyed with the test, and readers of its items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "podkit/podkit.h"

namespace podtest {

class List {
public:
    explicit List(bool sorted = false);
    ~List();
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    podkit_handle handle;

    intptr_t send(uint16_t message, intptr_t wparam = 0, intptr_t lparam = 0) const;
    intptr_t add(const std::string& text) const;
    intptr_t insert(intptr_t position, const std::string& text) const;
    intptr_t count() const;
    std::string text(intptr_t position) const;
    std::vector<std::string> texts() const;
    std::vector<intptr_t> data() const;
};

}  // namespace podtest
