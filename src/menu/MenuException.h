// The menu library's own exceptions. Thrown by pointer; the catcher owns the object at once:
//   catch (MenuException* e) { std::unique_ptr<MenuException> owned(e); ... }
#pragma once

#include <string>
#include <string_view>

namespace vexo {

class MenuException {
public:
    explicit MenuException(std::u16string_view message) : message_(message) {}
    virtual ~MenuException() = default;
    MenuException(const MenuException&) = default;
    MenuException& operator=(const MenuException&) = default;

    [[nodiscard]] std::u16string getMessage() const { return message_; }

private:
    std::u16string message_;
};

// The chunk's menu version is newer than this library reads, or the version cannot be told.
class MenuVersionException : public MenuException {
public:
    using MenuException::MenuException;
};

}  // namespace vexo
