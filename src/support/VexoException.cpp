#include "support/VexoException.h"

#include <utility>

namespace vexo {

VexoException::VexoException(std::string severity, std::string exceptionType, std::string message)
    : message_(std::move(message)), exceptionType_(std::move(exceptionType)), severity_(std::move(severity)) {}

std::ostream& operator<<(std::ostream& out, const VexoException& e) {
    const std::string classType = e.getClassType();
    out << (classType.empty() ? std::string("NoClassTypeSet") : classType) << ' ' << e.getExceptionType() << ' '
        << e.getSeverity() << ' ';
    // Blanks become '^' so that the message stays one word of the line.
    for (char c : e.getMessage()) out << (c == ' ' ? '^' : c);
    return out << " \n";
}

}  // namespace vexo
