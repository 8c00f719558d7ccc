// A file's menu loaded into a navigation driver as the demultiplexer loads it: the "VMNU" list of the
// second segment, the menu chunk inside it, the driver's load with the preferred language. Shared by the
// commands that walk or summarise the menus, so that they see what playback would see.
#pragma once

#include <string>
#include <string_view>

#include "container/SyncReader.h"
#include "playback/MenuDriver.h"
#include "playback/NavigationTypes.h"
#include "support/Console.h"

namespace vexo::cli {

struct FileMenuLoad {
    // The driver's load result; MenuFailed as well when the file has no menu chunk to give it.
    NavResult result = NavResult::MenuFailed;
    // Why the file has no usable menu, for "vexo: FILE: reason"; empty when the load was Done.
    std::string reason;
    [[nodiscard]] bool loaded() const { return result == NavResult::Done; }
};

// The demultiplexer gives an empty preferred language.
FileMenuLoad loadFileMenu(SyncReader& reader, MenuDriver& driver, std::string_view preferredLanguage = {});

// What a navigation result means, in a few words.
std::string_view navResultMeaning(NavResult result);

// Sends the texts the system writes to the standard output to the standard error instead, so that they
// cannot corrupt a command's machine-readable output.
class StderrConsoleSink final : public ConsoleSink {
public:
    void write(std::string_view utf8) override;
};

}  // namespace vexo::cli
