/*
 * Drives a host list box through window messages so that tests can fill it and compare its items.
 * The constructor creates the control and the destructor destroys it; in between, messages reach
 * that handle through send. The readers fetch items by position, in list order.
 */
#include "lists.h"

#include <gtest/gtest.h>

#include "podkit/host.h"

namespace podtest {

List::List(bool sorted) : handle(HOSTLISTCREATE(sorted ? 1 : 0)) {
    EXPECT_NE(handle, 0);
}

List::~List() {
    HOSTLISTDESTROY(handle);
}

intptr_t List::send(uint16_t message, intptr_t wparam, intptr_t lparam) const {
    return HOSTSENDMESSAGE(handle, message, wparam, lparam);
}

intptr_t List::add(const std::string& text) const {
    return send(LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

intptr_t List::insert(intptr_t position, const std::string& text) const {
    return send(LB_INSERTSTRING, position, reinterpret_cast<intptr_t>(text.c_str()));
}

intptr_t List::count() const {
    return send(LB_GETCOUNT);
}

std::string List::text(intptr_t position) const {
    const intptr_t length = send(LB_GETTEXTLEN, position);
    // A negative length means no such item; the marker keeps it from becoming a buffer size.
    if (length < 0) return "<no item>";
    // The extra byte takes the terminating NUL, which the resize drops again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(send(LB_GETTEXT, position, reinterpret_cast<intptr_t>(text.data())), length);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::vector<std::string> List::texts() const {
    std::vector<std::string> all;
    for (intptr_t i = 0; i < count(); ++i)
        all.push_back(text(i));
    return all;
}

std::vector<intptr_t> List::data() const {
    std::vector<intptr_t> all;
    for (intptr_t i = 0; i < count(); ++i)
        all.push_back(send(LB_GETITEMDATA, i));
    return all;
}

}  // namespace podtest
