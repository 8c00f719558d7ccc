// The support libraries' exception family. Thrown by pointer (`throw new StringUtilityException(...)`);
// the catch site takes ownership at once:
//     catch (VexoException* raw) { std::unique_ptr<VexoException> e(raw); ... }
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vexo {

// Exception types.
inline constexpr std::string_view kParseStringError = "parseStringError";
inline constexpr std::string_view kUnknownSystemExceptionType = "unknownSystemExceptionType";
inline constexpr std::string_view kOkException = "okException";
inline constexpr std::string_view kBadUserInput = "badUserInput";

// Severities.
inline constexpr std::string_view kErrorStop = "errorStop";
inline constexpr std::string_view kErrorWarning = "errorWarning";

class VexoException {
public:
    VexoException(std::string severity, std::string exceptionType, std::string message);
    // Virtual only so that a derived exception is destroyed correctly through a base pointer.
    virtual ~VexoException() = default;

    VexoException(const VexoException&) = default;
    VexoException& operator=(const VexoException&) = default;

    std::string getMessage() const { return message_; }
    std::string getExceptionType() const { return exceptionType_; }
    std::string getSeverity() const { return severity_; }
    std::string getClassType() const { return classType_; }

protected:
    void setClassType(std::string classType) { classType_ = std::move(classType); }

private:
    std::string message_;
    std::string exceptionType_;
    std::string severity_;
    std::string classType_;
};

// "<class type or NoClassTypeSet> <type> <severity> <message with blanks as ^> " and a line end.
std::ostream& operator<<(std::ostream& out, const VexoException& e);

class StringUtilityException : public VexoException {
public:
    using VexoException::VexoException;
};

}  // namespace vexo
