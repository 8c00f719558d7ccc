/*
 * Checks the exception base class: its stored texts, its one-line output, and how it is thrown and
 * caught by pointer. The constructor takes severity, type and message, while the output puts class
 * type and type before the severity.
 */
#include "support/VexoException.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace vexo {
namespace {

std::string written(const VexoException& e) {
    std::ostringstream out;
    out << e;
    return out.str();
}

TEST(VexoException, KeepsItsThreeTextsAndNoClassType) {
    const VexoException e("errorWarning", "badUserInput", "what failed");
    EXPECT_EQ(e.getSeverity(), "errorWarning");
    EXPECT_EQ(e.getExceptionType(), "badUserInput");
    EXPECT_EQ(e.getMessage(), "what failed");
    EXPECT_EQ(e.getClassType(), "");
}

// Each blank becomes its own caret, so two in a row stay countable and the message remains one
// word. A blank is written before the line end.
TEST(VexoException, WritesOneLineWithBlanksInTheMessageAsCarets) {
    EXPECT_EQ(written(VexoException(std::string(kErrorStop), std::string(kParseStringError), "bad value")),
              "NoClassTypeSet parseStringError errorStop bad^value \n");
    EXPECT_EQ(written(VexoException("errorStop", "okException", "a b  c")),
              "NoClassTypeSet okException errorStop a^b^^c \n");
    EXPECT_EQ(written(VexoException("errorStop", "okException", "single")),
              "NoClassTypeSet okException errorStop single \n");
}

TEST(VexoException, WritesASetClassTypeInPlaceOfThePlaceholder) {
    struct Raised : VexoException {
        // The class type is not a constructor argument; the derived class sets it once the base is
        // built.
        Raised() : VexoException("errorStop", "okException", "m") { setClassType("Raiser"); }
    };
    EXPECT_EQ(written(Raised()), "Raiser okException errorStop m \n");
}

TEST(VexoException, ABaseHandlerCatchesAndOwnsAThrownStringUtilityException) {
    std::unique_ptr<VexoException> caught;
    try {
        throw new StringUtilityException("errorStop", "parseStringError", "x");
    } catch (VexoException* raw) {
        // The handler must take over the pointer, or the exception leaks. Deleting through the
        // base type requires a virtual destructor.
        caught.reset(raw);
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(dynamic_cast<StringUtilityException*>(caught.get()), nullptr);
    EXPECT_EQ(caught->getMessage(), "x");
}

TEST(VexoException, TypeAndSeverityNamesAreTheSystemsTexts) {
    EXPECT_EQ(kParseStringError, "parseStringError");
    EXPECT_EQ(kUnknownSystemExceptionType, "unknownSystemExceptionType");
    EXPECT_EQ(kOkException, "okException");
    EXPECT_EQ(kBadUserInput, "badUserInput");
    EXPECT_EQ(kErrorStop, "errorStop");
    EXPECT_EQ(kErrorWarning, "errorWarning");
}

}  // namespace
}  // namespace vexo
