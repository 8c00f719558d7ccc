/*
 * Takes the menu chunk from the file through the reader and gives it to the navigation driver,
 * turning each way this can stop into one line of text. The three steps, finding the list, reading
 * the chunk and loading it, each need the one before, and the first to fail sets the reason. The
 * driver then holds the loaded menu, while the caller gets just the result and the reason.
 */
#include "support/FileNavigation.h"

#include <cstdio>
#include <vector>

#include "container/ContainerError.h"
#include "container/MenuList.h"
#include "menu/MenuChunkUtility.h"

namespace vexo::cli {

FileMenuLoad loadFileMenu(SyncReader& reader, MenuDriver& driver, std::string_view preferredLanguage) {
    FileMenuLoad out;
    const auto list = findMenuList(reader);
    if (!list) {
        out.reason = "no menu: the second segment has no menu list (\"VMNU\")";
        return out;
    }
    std::vector<std::byte> chunk;
    ContainerError error;
    // The result stays at its initial MenuFailed here, as the driver has not been called yet.
    if (failed(readMenuChunk(reader, *list, chunk, &error))) {
        out.reason = "no menu: " + error.reason;
        return out;
    }
    out.result = driver.loadMenu(chunk, preferredLanguage);
    if (out.loaded()) return out;

    out.reason = "the menu does not load: navigation result " + std::to_string(toInt(out.result)) + " (" +
                 std::string(navResultMeaning(out.result)) + ")";
    // With a model present the chunk did parse, so the failure came later and the result's meaning
    // is all there is to tell.
    if (!driver.hasModel()) {
        // The driver keeps the reader's message to itself; a second parse recovers it for the diagnostic.
        const std::string message = MenuChunkUtility::tryParseMenu(chunk).error;
        if (!message.empty()) out.reason += ": " + message;
    }
    return out;
}

std::string_view navResultMeaning(NavResult result) {
    switch (result) {
    case NavResult::NoTarget: return "no such chapter, title or track, or no title plays";
    case NavResult::Done: return "done";
    case NavResult::MenuFailed: return "the menu chunk does not parse, a menu id names no menu, or no menu is shown";
    case NavResult::NoLanguageMenus: return "the model has no language menus";
    case NavResult::BadReference: return "a referenced node is missing or of the wrong kind";
    case NavResult::NothingToDo: return "nothing to do";
    case NavResult::NotReady: return "no model, no current menu or no current language";
    case NavResult::NotFound: return "no such root menu, title menu or track";
    case NavResult::UnsupportedVersion: return "the menu chunk's version is not supported";
    }
    // Reached by a value outside the enumerators; the switch has no default, so a compiler can
    // warn when a new one lacks its text.
    return "unknown result";
}

void StderrConsoleSink::write(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }

}  // namespace vexo::cli
