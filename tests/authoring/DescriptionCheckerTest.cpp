// Each kind of mistake, made once in an otherwise sound description, is refused with exactly one finding
// that says where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "authoring/Authoring.h"
#include "authoring/AuthoringError.h"
#include "authoring/DescriptionChecker.h"
#include "authoring/FileWriter.h"
#include "authoring/TitleMedia.h"

namespace vexo {
namespace {

using Json = nlohmann::json;

// Builds one menu button whose text repeats its id. The place and size are fixed except for top,
// and the height is 40, so buttons at tops 100, 160 and 220 cover 100 to 140, 160 to 200 and 220
// to 260 with gaps of 20. The overlap cases close such a gap by moving one button to 130 or 140.
// The up and down values must be ids of buttons in the same menu.
Json button(const std::string& id, int top, const std::string& up, const std::string& down, Json actions) {
    return {{"id", id},
            {"text", id},
            {"rect", {{"left", 100}, {"top", top}, {"width", 200}, {"height", 40}}},
            {"highlight", {{"colour", {255, 255, 0}}, {"border", 2}}},
            {"up", up},
            {"down", down},
            {"actions", actions}};
}

// Two languages; a main menu (play, chapters, audio) and a chapter menu; one title with two chapters,
// two audio tracks and a subtitle track.
Json soundDescription() {
    // Built afresh and returned by value, so a test may spoil its own copy without touching
    // another's. The cases reach into it by index, so the order of languages, menus, buttons,
    // tracks and chapters is part of what they rely on.
    Json d;
    d["frame_size"] = {720, 480};
    d["default_language"] = "en";
    // The 20 frames bound the backgrounds that use this media: the chapter menu starts at frame
    // 10, and a case that sets an end_frame of 21 goes beyond it by one.
    d["menu_media"] = Json::array({{{"id", "bg"}, {"video", {{"generate", "video"}, {"frames", 20}}}}});
    // The lists are made with Json::array because the library reads a braced list as an object
    // when each of its elements is a pair that begins with a string.
    Json menus = Json::array();
    // Must stay the first menu, since mainMenu() takes index 0. Its end action leads back to
    // itself, and its "chapters" button is the one link in the whole description that leads to the
    // chapter menu.
    menus.push_back(
        {{"id", "main"},
         {"name", "Main"},
         {"type", "title"},
         {"background", {{"media", "bg"}}},
         {"end_actions", Json::array({{{"menu", "main"}}})},
         {"buttons", Json::array({button("play", 100, "audio", "chapters", Json::array({{{"play", "feature"}}})),
                                  button("chapters", 160, "play", "audio", Json::array({{{"menu", "chapter-menu"}}})),
                                  button("audio", 220, "chapters", "play",
                                         Json::array({{{"audio", "commentary"}}, {{"play", "feature"}}}))})}});
    // Must stay the second menu, since chapterMenu() takes index 1. It has no end action, so its
    // background is what gives it something to show, and button "two" leads back to the main menu.
    menus.push_back({{"id", "chapter-menu"},
                     {"name", "Chapters"},
                     {"type", "chapter"},
                     {"background", {{"media", "bg"}, {"start_frame", 10}}},
                     {"buttons", Json::array({button("one", 100, "two", "two", Json::array({{{"play", "chapter-1"}}})),
                                              button("two", 160, "one", "one", Json::array({{{"menu", "main"}}}))})}});
    // The French menu is the opposite of the chapter menu: no background and no buttons, only an
    // end action. Erasing that one key therefore leaves a menu with nothing to show or do.
    d["languages"] = Json::array({{{"code", "en"}, {"starting_menu", "main"}, {"menus", menus}},
                                  {{"code", "fr"},
                                   {"starting_menu", "main-fr"},
                                   {"root_menu", "main-fr"},
                                   {"menus", Json::array({{{"id", "main-fr"},
                                                           {"name", "Principal"},
                                                           {"type", "other"},
                                                           {"end_actions", Json::array({{{"play", "feature"}}})}}})}}});
    Json title;
    title["id"] = "feature";
    title["names"] = {{"en", "Feature"}, {"fr", "Film"}};
    // 100 frames means that a chapter may start at frames 0 to 99. A case that puts one at 100 is
    // the first value outside.
    title["video"] = {{"generate", "video"}, {"frames", 100}};
    // Button "one" plays chapter-1, but nothing refers to chapter-2, so a case can rename or move
    // the second chapter without leaving a broken link as a second finding.
    title["chapters"] = Json::array({{{"id", "chapter-1"}, {"frame", 0}, {"names", {{"en", "One"}}}},
                                     {{"id", "chapter-2"}, {"frame", 50}, {"names", {{"en", "Two"}}}}});
    // The cases that swap a source do so on the second track, the PCM commentary. It must keep its
    // id, because the main menu's "audio" button selects it by that id.
    title["audio"] = Json::array({{{"id", "main-audio"},
                                   {"language", "en"},
                                   {"type", "02"},
                                   {"names", {{"en", "English"}}},
                                   {"source", {{"generate", "mpeg"}}}},
                                  {{"id", "commentary"},
                                   {"title", "Commentary"},
                                   {"language", "en"},
                                   {"type", "03"},
                                   {"names", {{"en", "Commentary"}}},
                                   {"source", {{"generate", "pcm"}, {"sample_rate", 8000}}}}});
    title["subtitles"] =
        Json::array({{{"id", "subs"},
                      {"language", "fr"},
                      {"type", "02"},
                      {"names", {{"en", "French"}}},
                      {"source", {{"packets", Json::array({{{"start", 1.0}, {"end", 2.0}, {"text", "Salut"}}})}}}}});
    d["titles"] = Json::array({title});
    return d;
}

// Goes through text, so parser and checker both run. Json sorts its keys, so "languages" stands
// before "titles" in that text whatever order the description was built in.
std::vector<Finding> check(const Json& d) { return checkDescriptionText(d.dump(), ""); }

// A plain AVI of two streams, video 0 and PCM audio 1, written once for the cases that name its streams.
std::string plainAvi() {
    // The constructor writes the file and the destructor removes it, which ties the file on disk
    // to the life of the static object below.
    struct File {
        // The process id in the name keeps test processes that run at the same time from
        // overwriting or removing each other's file.
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("vexo-checker-" + std::to_string(::getpid()) + ".avi");
        File() {
            GeneratedVideo video;
            video.frames = 4;
            video.width = 720;
            video.height = 480;
            GeneratedAudio audio;
            audio.coding = GeneratedAudio::Coding::Pcm;
            audio.sampleRate = 8000;
            SegmentWriter segment;
            // The order of this list gives the stream numbers: video becomes 0 and audio 1. The
            // cases that ask for stream 0 as audio, or for stream 5 of 2, depend on it. The audio
            // lasts 0.16 seconds, which is 1280 samples at 8000 Hz.
            addStreamsInterleaved(segment, {generateVideo(video), generateAudio(audio, 0.16)});
            FileWriter file;
            file.addSegment(segment);
            // ADD_FAILURE records the failure and carries on. The ASSERT macros return from the
            // function with a value, which a constructor cannot do.
            if (!file.writeTo(path.string())) ADD_FAILURE() << "cannot write " << path;
        }
        ~File() { std::filesystem::remove(path); }
    };
    // Made on the first call and destroyed when the program ends, so the file is still there when
    // a test opens the path it was given.
    static const File file;
    return file.path.string();
}

// The ground the mistake cases stand on: they expect exactly one finding, which means something
// only while the unspoiled description has none.
TEST(DescriptionChecker, SoundDescriptionHasNoFindings) {
    EXPECT_EQ(check(soundDescription()), std::vector<Finding>{});
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct MistakeCase {
    const char* name;
    // Spoils a sound description in place. It runs inside the test, not when the table is built,
    // so the AVI and PNG files are written only if a case that needs them is run.
    std::function<void(Json&)> make;
    // Compared whole with the finding's place. It is a std::string because one case has to compute
    // it, with a key of 1100 letters in the path.
    std::string place;
    const char* message;  // a part of the finding's message
};

// These return references into the description, so an assignment through them changes it. The
// operator[] behind them creates what is missing instead of failing, so a wrong index or key here
// would quietly add a null value.
Json& mainMenu(Json& d) { return d["languages"][0]["menus"][0]; }
Json& chapterMenu(Json& d) { return d["languages"][0]["menus"][1]; }

// A picture of two colours changing at every pixel: its coded first field is longer than a packet can say.
std::string uncodablePng() {
    struct File {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("vexo-checker-" + std::to_string(::getpid()) + ".png");
        File() {
            // Starts with all bytes at 255, an opaque white picture. The loop below then changes
            // only the red byte of each pixel, giving white and cyan.
            RgbaImage image{600, 600, std::vector<std::uint8_t>(600 * 600 * 4, 255)};
            // Adding the row number i / 600 shifts the pattern by one in each row, which makes a
            // chessboard: pixel 0 gets 0, pixel 1 gets 255, and pixel 600, the first of row 1,
            // gets (600 + 1) % 2 = 1 and so 255. No two neighbours in a row are alike, so every
            // run is one pixel long. A field of 300 rows has 180000 runs, and even at half a byte
            // each that is 90000 bytes, more than 65535.
            for (std::size_t i = 0; i < 600 * 600; ++i) image.pixels[i * 4] = (i + i / 600) % 2 == 0 ? 0 : 255;
            const std::vector<std::byte> bytes = encodePng(image);
            // The stream is a temporary, so it is closed and its bytes are flushed at the end of
            // this statement, before anyone is given the path.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ~File() { std::filesystem::remove(path); }
    };
    static const File file;
    return file.path.string();
}

// Each row spoils one thing and is chosen so that no second rule is broken as well. A rectangle
// moved to left 600, for example, reaches 600 + 200 = 800 in a frame 720 wide but meets no other
// button. A change to soundDescription() can add a finding to a row here or shift its place.
const MistakeCase kMistakes[] = {
    {"IdNamingNothing", [](Json& d) { mainMenu(d)["buttons"][0]["actions"][0]["play"] = "sequel"; },
     "description.languages[0].menus[0].buttons[0].actions[0].play", "\"sequel\" names no title or chapter"},
    {"MenuLinkNamingNothing", [](Json& d) { mainMenu(d)["buttons"][1]["actions"][0]["menu"] = "chapter-men"; },
     "description.languages[0].menus[0].buttons[1].actions[0].menu", "\"chapter-men\" names no menu"},
    {"StartingMenuNamingNothing",
     [](Json& d) {
         d["languages"][1]["starting_menu"] = "principal";
         // With root_menu gone too, no entry of this language names main-fr any more. The case
         // still expects one finding, so a starting menu that cannot be resolved must not also be
         // reported as an unreachable menu.
         d["languages"][1].erase("root_menu");
     },
     "description.languages[1].starting_menu", "\"principal\" names no menu"},
    {"IdNamingTheWrongKind", [](Json& d) { mainMenu(d)["buttons"][0]["actions"][0]["play"] = "main"; },
     "description.languages[0].menus[0].buttons[0].actions[0].play",
     "names the menu at description.languages[0].menus[0], not a title or chapter"},
    {"ButtonWithoutRectangle", [](Json& d) { mainMenu(d)["buttons"][2].erase("rect"); },
     "description.languages[0].menus[0].buttons[2]", "the button has no rectangle"},
    {"ButtonWithoutHighlight", [](Json& d) { chapterMenu(d)["buttons"][1].erase("highlight"); },
     "description.languages[0].menus[1].buttons[1]", "the button has no highlight"},
    {"LinkToAButtonOfAnotherMenu", [](Json& d) { chapterMenu(d)["buttons"][0]["up"] = "play"; },
     "description.languages[0].menus[1].buttons[0].up", "\"play\" is a button of another menu (main)"},
    {"ButtonActionOfAnotherMenu",
     [](Json& d) {
         // "audio" is a button of the main menu, while this action sits in the chapter menu. The
         // id exists, so the finding is about where it belongs and not about a missing name.
         chapterMenu(d)["buttons"][0]["actions"] = Json::array({{{"button", "audio"}}});
     },
     "description.languages[0].menus[1].buttons[0].actions[0].button", "is a button of another menu"},
    {"MenuNoPathReaches",
     [](Json& d) {
         // Replaces the one link to the chapter menu with a playable chapter. The action itself is
         // valid, so the finding falls on the menu that is now cut off and not on this button.
         mainMenu(d)["buttons"][1]["actions"][0] = {{"play", "chapter-2"}};
     },
     "description.languages[0].menus[1]", "no path reaches menu \"chapter-menu\""},
    {"MenuWithNothingToShowOrDo", [](Json& d) { d["languages"][1]["menus"][0].erase("end_actions"); },
     "description.languages[1].menus[0]", "neither a background nor an end action"},
    {"HighlightThatCannotBeCoded",
     [](Json& d) {
         // The picture is 600 rows high and would not fit in a frame of 480. The larger frame
         // leaves its coded length as the one thing wrong.
         d["frame_size"] = {1024, 1024};
         mainMenu(d)["buttons"][0]["highlight"] = {{"png", uncodablePng()}};
     },
     "description.languages[0].menus[0].buttons[0].highlight.png", "first field longer than 65535 bytes"},
    {"SubtitleThatCannotBeCoded",
     [](Json& d) {
         // Enlarged for the same reason as in the highlight case: the 600x600 picture has to fit
         // in the frame.
         d["frame_size"] = {1024, 1024};
         d["titles"][0]["subtitles"][0]["source"]["packets"][0] = {
             {"start", 1.0}, {"end", 2.0}, {"png", uncodablePng()}};
     },
     "description.titles[0].subtitles[0].source",
     "description.titles[0].subtitles[0].source.packets[0]: the subpicture cannot be coded"},
    {"TitleWithoutVideo", [](Json& d) { d["titles"][0].erase("video"); }, "description.titles[0]",
     "the title has no video"},
    {"TrackNamingAFileThatIsNotThere",
     [](Json& d) {
         d["titles"][0]["audio"][1]["source"] = {{"avi", "missing.avi"}, {"stream", 3}};
     },
     "description.titles[0].audio[1].source", "missing.avi: cannot be opened"},
    {"TrackNamingAStreamTheFileLacks",
     [](Json& d) {
         // The file holds streams 0 and 1, so the message can state both the number asked for and
         // the count found.
         d["titles"][0]["audio"][1]["source"] = {{"avi", plainAvi()}, {"stream", 5}};
     },
     "description.titles[0].audio[1].source", "has no stream 5 (it has 2)"},
    {"TrackNamingAStreamOfAnotherKind",
     [](Json& d) {
         d["titles"][0]["audio"][1]["source"] = {{"avi", plainAvi()}, {"stream", 0}};
     },
     "description.titles[0].audio[1].source", "stream 0 is a video stream, not an audio stream"},
    {"GeneratedVideoTooLargeToHold",
     [](Json& d) {
         // One frame too many: 1024 frames of 1048576 bytes are exactly the 1073741824 bytes named
         // in the message, and 1025 go past it.
         d["menu_media"][0]["video"]["frames"] = 1025;
         d["menu_media"][0]["video"]["frame_bytes"] = 1 << 20;
     },
     "description.menu_media[0].video", "1025 frames of 1048576 bytes is more than the 1073741824 bytes"},
    {"GeneratedAudioTooLargeToHold",
     [](Json& d) {
         // 192000 samples a second for 359999 seconds is 69119808000 samples, a count that does
         // not fit in 32 bits. The full number in the expected message shows that it was worked
         // out without wrapping round.
         d["titles"][0]["audio"][1]["source"] = {{"generate", "pcm"}, {"sample_rate", 192000}, {"seconds", 359999}};
     },
     "description.titles[0].audio[1].source", "generated PCM audio of 69119808000 samples of 4 bytes is more than"},
    {"ChapterOutsideItsTitle", [](Json& d) { d["titles"][0]["chapters"][1]["frame"] = 100; },
     "description.titles[0].chapters[1].frame", "frame 100 is outside the title's 100 frames"},
    {"ChapterOutsideItsTitleBeforeAnother",
     [](Json& d) {
         // Chapter 3 at frame 80 lies inside the title but comes after a chapter at 500. One
         // finding is expected, so a chapter that is out of range must not serve as the one before
         // when the order is checked.
         d["titles"][0]["chapters"].push_back({{"id", "chapter-3"}, {"frame", 80}, {"names", {{"en", "Three"}}}});
         d["titles"][0]["chapters"][1]["frame"] = 500;
     },
     "description.titles[0].chapters[1].frame", "frame 500 is outside the title's 100 frames"},
    {"ChaptersOutOfOrder", [](Json& d) { d["titles"][0]["chapters"][1]["frame"] = 0; },
     "description.titles[0].chapters[1].frame", "does not start after the chapter before it"},
    {"OverlappingButtons", [](Json& d) { mainMenu(d)["buttons"][1]["rect"]["top"] = 130; },
     "description.languages[0].menus[0].buttons[1].rect", "overlaps button \"play\""},
    {"ButtonsThatOnlyTouch", [](Json& d) { mainMenu(d)["buttons"][1]["rect"]["top"] = 140; },
     "description.languages[0].menus[0].buttons[1].rect", "overlaps button \"play\""},
    {"TextTooLongForTheFormat", [](Json& d) { mainMenu(d)["name"] = std::string(1025, 'x'); },
     "description.languages[0].menus[0].name", "1025 characters is longer than the 1024"},
    {"TranslationTooLong", [](Json& d) { d["titles"][0]["names"]["fr"] = std::string(2000, 'y'); },
     "description.titles[0].names.fr", "2000 characters"},
    {"TranslationLanguageTooLong",
     [](Json& d) {
         // The language code is the key itself, so the whole 1100 letters appear in the place.
         // Only its length is reported, not also that it is no known language code.
         d["titles"][0]["chapters"][0]["names"] = {{std::string(1100, 'e'), "One"}};
     },
     "description.titles[0].chapters[0].names." + std::string(1100, 'e'), "1100 characters"},
    {"LanguageCodeTooLong", [](Json& d) { d["languages"][1]["code"] = std::string(1030, 'f'); },
     "description.languages[1].code", "1030 characters"},
    {"StreamNameTooLongForTheHeader", [](Json& d) { d["titles"][0]["audio"][0]["title"] = std::string(900, 'z'); },
     "description.titles[0].audio[0].title", "too long for the header the parser reads"},
    {"SeparatorInATrackTitle", [](Json& d) { d["titles"][0]["audio"][1]["title"] = "Re-take"; },
     "description.titles[0].audio[1].title", "hides the codes"},
    {"UnknownLanguageCode", [](Json& d) { d["titles"][0]["subtitles"][0]["language"] = "xx"; },
     "description.titles[0].subtitles[0].language", "\"xx\" is not a language code"},
    {"UnknownTypeCode", [](Json& d) { d["titles"][0]["audio"][0]["type"] = "18"; },
     "description.titles[0].audio[0].type", "\"18\" is not a track type code"},
    {"DuplicateId", [](Json& d) { d["titles"][0]["chapters"][1]["id"] = "subs"; },
     "description.titles[0].subtitles[0].id", "id \"subs\" is also the id of the chapter"},
    {"StartingMenuOfAnotherLanguage", [](Json& d) { d["languages"][1]["starting_menu"] = "main"; },
     "description.languages[1].starting_menu", "is a menu of another language (en)"},
    {"EntryActionThatNavigates",
     [](Json& d) {
         // "main" is a real menu, so the link resolves. What is refused is the kind of action,
         // since entry actions may not navigate.
         mainMenu(d)["entry_actions"] = Json::array({{{"menu", "main"}}});
     },
     "description.languages[0].menus[0].entry_actions[0].menu", "may only select an audio or subtitle track"},
    {"DefaultTrackOfTheWrongKind", [](Json& d) { d["titles"][0]["default_audio"] = "subs"; },
     "description.titles[0].default_audio", "names the subtitle track"},
    {"VideoCompressionRefusedInAMenuSegment", [](Json& d) { d["menu_media"][0]["video"]["compression"] = "XVID"; },
     "description.menu_media[0].video", "\"XVID\" is not accepted in a menu segment"},
    {"BackgroundBeyondItsMedia", [](Json& d) { chapterMenu(d)["background"]["end_frame"] = 21; },
     "description.languages[0].menus[1].background.end_frame", "beyond the media's 20 frames"},
    {"RectangleOutsideTheFrame", [](Json& d) { mainMenu(d)["buttons"][2]["rect"]["left"] = 600; },
     "description.languages[0].menus[0].buttons[2].rect", "reaches outside the 720x480 frame"},
    {"SubtitleEndingBeforeItStarts",
     [](Json& d) { d["titles"][0]["subtitles"][0]["source"]["packets"][0]["end"] = 0.5; },
     "description.titles[0].subtitles[0].source.packets[0]", "ends before it starts"},
    {"UnknownKey", [](Json& d) { mainMenu(d)["buttons"][0]["rectangle"] = 1; },
     "description.languages[0].menus[0].buttons[0].rectangle", "unknown key \"rectangle\""},
    {"ValueOfTheWrongType", [](Json& d) { d["titles"][0]["chapters"][0]["frame"] = "zero"; },
     "description.titles[0].chapters[0].frame", "expected a whole number, found a text"},
    {"UnknownAction",
     [](Json& d) {
         mainMenu(d)["buttons"][0]["actions"][0] = {{"jump", "feature"}};
     },
     "description.languages[0].menus[0].buttons[0].actions[0]", "unknown action \"jump\""},
};

class DescriptionMistake : public testing::TestWithParam<MistakeCase> {};

TEST_P(DescriptionMistake, IsOneFindingWithItsPlace) {
    Json d = soundDescription();
    GetParam().make(d);
    const std::vector<Finding> findings = check(d);
    // ASSERT stops the test here unless there is exactly one finding, so findings[0] below exists.
    // The lambda that lists the findings runs only when the count is wrong.
    ASSERT_EQ(findings.size(), 1u) << [&] {
        std::string all;
        for (const Finding& f : findings) all += f.place + ": " + f.message + "\n";
        return all;
    }();
    // The place has to match exactly but the message only in part, so the wording around the
    // tested phrase can change freely.
    EXPECT_EQ(findings[0].place, GetParam().place);
    EXPECT_NE(findings[0].message.find(GetParam().message), std::string::npos) << findings[0].message;
}

// Takes each test's name from its row, so a failure is reported as the mistake's name and not as a
// number.
INSTANTIATE_TEST_SUITE_P(Each, DescriptionMistake, testing::ValuesIn(kMistakes),
                         [](const testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

TEST(DescriptionChecker, EveryMistakeOfADescriptionIsOneLine) {
    Json d = soundDescription();
    mainMenu(d)["buttons"][2].erase("rect");
    d["titles"][0]["chapters"][1]["frame"] = 500;
    chapterMenu(d)["buttons"][0]["down"] = "nowhere";
    const std::vector<Finding> findings = check(d);
    ASSERT_EQ(findings.size(), 3u);
    // The title's finding comes first although "languages" stands before "titles" in the dumped
    // text. The order of the findings follows the checker's own path, and this test fixes it:
    // titles, then menus in their order.
    EXPECT_EQ(findings[0].place, "description.titles[0].chapters[1].frame");
    EXPECT_EQ(findings[1].place, "description.languages[0].menus[0].buttons[2]");
    EXPECT_EQ(findings[2].place, "description.languages[0].menus[1].buttons[0].down");
}

// Values nested a million deep where a title's streams go: findings, with no copy that recurses as deep.
TEST(DescriptionChecker, DeeplyNestedStreamsAreFindings) {
    // The text is put together by hand and not through check(), because Json's dump() calls itself
    // once per level and would run out of stack at this depth.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string text =
        R"({"languages": [], "titles": [{"id": "t", "names": {"en": "T"}, "avi": "a.avi", "video": )" + deep +
        R"(, "audio": [)" + deep + "]}]}";
    const std::vector<Finding> findings = checkDescriptionText(text, "");
    // One finding for the value given as video and one for the audio element. The empty language
    // list adds none, since values of the wrong type leave only the form's findings.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].place, "description.titles[0].video");
    EXPECT_EQ(findings[1].place, "description.titles[0].audio[0]");
}

TEST(DescriptionChecker, BrokenJsonIsOneFindingWithItsLine) {
    const std::vector<Finding> findings = checkDescriptionText("{\n  \"titles\": [\n  }\n", "");
    ASSERT_EQ(findings.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves the rest of the place, such as a column, open.
    EXPECT_EQ(findings[0].place.rfind("line 3", 0), 0u) << findings[0].place;
}

// What the checker lets through, the writer writes; what the writer would refuse, the checker finds at
// the same place, and the writer refuses it there too before it writes a byte.
struct RefusedCase {
    const char* name;
    std::function<void(Json&)> make;
    std::string place;
    const char* message;
};

const RefusedCase kRefused[] = {
    // Two hours of 192 kHz stereo: the PCM track takes the video's length.
    {"PcmTrackAsLongAsALongVideo",
     [](Json& d) {
         // At 25 frames a second, 180000 frames last 7200 seconds, and 7200 * 192000 gives the
         // 1382400000 samples in the message. The source states no length of its own, so its size
         // is known only once the title's video is taken into account.
         d["titles"][0]["video"]["frames"] = 180'000;
         d["titles"][0]["chapters"][1]["frame"] = 90'000;
         d["titles"][0]["audio"][1]["source"] = {{"generate", "pcm"}, {"sample_rate", 192000}};
     },
     "description.titles[0].audio[1].source", "generated PCM audio of 1382400000 samples of 4 bytes is more than"},
    // Five tracks of a little under 1 GiB each: every stream may be made, their segment may not.
    {"SegmentLargerThanItsSizeField",
     [](Json& d) {
         // 32500 frames last 1300 seconds, so each track takes 1300 * 192000 * 4 = 998400000
         // bytes, under the limit of 1073741824 for one stream. Five of them make 4992000000
         // bytes, more than a 32-bit size can hold, while four would make 3993600000.
         d["titles"][0]["video"]["frames"] = 32'500;
         Json& audio = d["titles"][0]["audio"];
         for (int i = 0; i < 4; ++i) {
             // A copy, not a reference: push_back may move the array's elements while it grows.
             Json track = audio[1];
             // Ids must be unique in the description. Copies that kept "commentary" would be
             // reported as duplicates.
             track["id"] = "pcm-" + std::to_string(i);
             audio.push_back(track);
         }
         // Starts at 1 to leave the MPEG track alone, and covers the original commentary as well
         // as its four copies, which makes the five large tracks.
         for (std::size_t i = 1; i < audio.size(); ++i)
             audio[i]["source"] = {{"generate", "pcm"}, {"sample_rate", 192000}};
     },
     "description.titles[0]", "a segment's size field holds"},
};

class RefusedByBoth : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedByBoth, AtTheSamePlaceBeforeAnythingIsWritten) {
    Json d = soundDescription();
    GetParam().make(d);
    ParsedDescription parsed = parseDescription(d.dump(), "");
    // Parsing has to succeed first. That shows the mistake is one of size, found by
    // checkDescription, and that the writer below is given a complete description.
    ASSERT_EQ(parsed.findings, std::vector<Finding>{});
    const std::vector<Finding> findings = checkDescription(parsed.description);
    ASSERT_EQ(findings.size(), 1u) << findings[0].place << ": " << findings[0].message;
    EXPECT_EQ(findings[0].place, GetParam().place);
    EXPECT_NE(findings[0].message.find(GetParam().message), std::string::npos) << findings[0].message;

    MemorySink sink;
    try {
        (void)writeAuthoredFile(parsed.description, sink);
        // Reached only if the writer did not throw. An exception of another type is not caught
        // here and fails the test as well.
        ADD_FAILURE() << "written";
    } catch (const AuthoringError& e) {
        // The writer's text must be the checker's place and message joined by a colon, so both
        // give the user the same words for the same mistake.
        EXPECT_EQ(std::string(e.what()), GetParam().place + ": " + findings[0].message);
    }
    // The sink must still be empty after the exception: the refusal has to come before the first
    // byte and not halfway through the file.
    EXPECT_EQ(sink.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Each, RefusedByBoth, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// One rule wherever a language code appears: two lower-case letters of the code table.
TEST(DescriptionChecker, OneLanguageCodeRuleInEveryPlace) {
    // put writes a code into one spot of the description, and place tells where the finding must
    // then point. place takes the code because in a names table the code is the key and so the
    // last part of the path.
    struct Place {
        const char* name;
        std::function<void(Json&, const std::string&)> put;
        std::function<std::string(const std::string&)> place;
    };
    const Place places[] = {
        {"default language", [](Json& d, const std::string& c) { d["default_language"] = c; },
         [](const std::string&) { return std::string("description.default_language"); }},
        {"menus' language", [](Json& d, const std::string& c) { d["languages"][1]["code"] = c; },
         [](const std::string&) { return std::string("description.languages[1].code"); }},
        {"title name",
         [](Json& d, const std::string& c) {
             // Keeps the English name beside the tested one, so the bad key is found among good
             // ones. With "EN" the table holds both "en" and "EN", which are different keys.
             d["titles"][0]["names"] = {{"en", "Feature"}, {c, "Film"}};
         },
         [](const std::string& c) { return "description.titles[0].names." + c; }},
        {"chapter name",
         [](Json& d, const std::string& c) {
             d["titles"][0]["chapters"][1]["names"] = {{c, "Two"}};
         },
         [](const std::string& c) { return "description.titles[0].chapters[1].names." + c; }},
        {"track name",
         [](Json& d, const std::string& c) {
             d["titles"][0]["subtitles"][0]["names"] = {{c, "French"}};
         },
         [](const std::string& c) { return "description.titles[0].subtitles[0].names." + c; }},
        {"track language", [](Json& d, const std::string& c) { d["titles"][0]["audio"][0]["language"] = c; },
         [](const std::string&) { return std::string("description.titles[0].audio[0].language"); }},
    };
    for (const Place& p : places) {
        // One code for each way to fail: the right shape but not in the table, three letters,
        // empty, upper case, and a single letter. For the empty code the expected place of a name
        // ends in a dot, as in "description.titles[0].names.".
        for (const std::string code : {"xx", "deu", "", "EN", "e"}) {
            SCOPED_TRACE(std::string(p.name) + " \"" + code + "\"");
            Json d = soundDescription();
            p.put(d, code);
            const std::vector<Finding> findings = check(d);
            // The count also matters for the default language: "xx" is neither a code nor a
            // described language, yet it must give one finding and not two.
            ASSERT_EQ(findings.size(), 1u) << findings[0].place << ": " << findings[0].message;
            EXPECT_EQ(findings[0].place, p.place(code));
            EXPECT_NE(findings[0].message.find("\"" + code + "\" is not a language code"), std::string::npos)
                << findings[0].message;
        }
        Json d = soundDescription();
        // "de" is a real code that the sound description uses nowhere, so it can take each of the
        // places without clashing with "en" or "fr".
        p.put(d, "de");
        // A code the menus do not describe is still a code; only the default language must be one of them.
        const std::vector<Finding> findings = check(d);
        EXPECT_EQ(findings.size(), std::string(p.name) == "default language" ? 1u : 0u) << p.name;
    }
}

// A finding names the node it is in beside its path; an id that names nothing gets the closest id of
// the kind wanted as a suggestion.
TEST(DescriptionChecker, FindingsNameTheirNodeAndSuggestTheClosestId) {
    struct Case {
        const char* name;
        std::function<void(Json&)> make;
        // The kind and id of the nearest named thing around the mistake. For a bad link that is
        // the button holding the action, not the target, and a language is named by its code even
        // when the code is the mistake.
        std::string node;
        std::string suggestion;  // empty: the message has none
    };
    // The misspelt ids are each one letter away from a real id of the wanted kind: "featur" lacks
    // a letter of "feature", and "chapters-menu" has one more than "chapter-menu".
    const Case cases[] = {
        {"button", [](Json& d) { mainMenu(d)["buttons"][2].erase("rect"); }, "button \"audio\"", ""},
        {"track", [](Json& d) { d["titles"][0]["audio"][1]["type"] = "99"; }, "audio track \"commentary\"", ""},
        {"chapter", [](Json& d) { d["titles"][0]["chapters"][1]["frame"] = 0; }, "chapter \"chapter-2\"", ""},
        {"language", [](Json& d) { d["languages"][1]["code"] = "xx"; }, "language \"xx\"", ""},
        {"menu link", [](Json& d) { mainMenu(d)["buttons"][1]["actions"][0]["menu"] = "chapters-menu"; },
         "button \"chapters\"", "did you mean \"chapter-menu\"?"},
        {"title", [](Json& d) { mainMenu(d)["buttons"][0]["actions"][0]["play"] = "featur"; }, "button \"play\"",
         "did you mean \"feature\"?"},
        {"button link", [](Json& d) { chapterMenu(d)["buttons"][1]["up"] = "onee"; }, "button \"two\"",
         "did you mean \"one\"?"},
        {"menu of a language", [](Json& d) { d["languages"][1]["starting_menu"] = "main-frr"; }, "language \"fr\"",
         "did you mean \"main-fr\"?"},
        {"track of a selection", [](Json& d) { mainMenu(d)["buttons"][2]["actions"][0]["audio"] = "comentary"; },
         "button \"audio\"", "did you mean \"commentary\"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json d = soundDescription();
        c.make(d);
        const std::vector<Finding> findings = check(d);
        ASSERT_EQ(findings.size(), 1u) << findings[0].place << ": " << findings[0].message;
        EXPECT_EQ(findings[0].node, c.node);
        // A case without a suggestion checks that none is offered, so a hint cannot slip into
        // messages that are not about an unknown id.
        if (c.suggestion.empty()) {
            EXPECT_EQ(findings[0].message.find("did you mean"), std::string::npos) << findings[0].message;
        } else {
            EXPECT_NE(findings[0].message.find(c.suggestion), std::string::npos) << findings[0].message;
        }
    }
}

// The first name written is the fallback of its lookup, whatever the order of the language codes.
TEST(DescriptionParser, NamesKeepTheOrderTheyAreWrittenIn) {
    // Needs ordered_json: plain Json would sort the keys when dumped, and the order under test
    // would be lost before the parser saw it.
    nlohmann::ordered_json d = nlohmann::ordered_json::parse(soundDescription().dump());
    // Deliberately not alphabetical. Sorted keys would give de, en, fr, so a parser that sorts
    // them fails here.
    d["titles"][0]["names"] = {{"fr", "Film"}, {"en", "Feature"}, {"de", "Spielfilm"}};
    d["titles"][0]["audio"][0]["names"] = {{"en", "English"}, {"de", "Englisch"}};
    const ParsedDescription parsed = parseDescription(d.dump(), "");
    ASSERT_EQ(parsed.findings, std::vector<Finding>{});
    const TitleDescription& title = parsed.description.titles[0];
    EXPECT_EQ(title.names, (Translations{{"fr", u"Film"}, {"en", u"Feature"}, {"de", u"Spielfilm"}}));
    EXPECT_EQ(title.audio[0].names, (Translations{{"en", u"English"}, {"de", u"Englisch"}}));
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// An unknown key leaves the rest of the description whole: the checker's findings come with it. A value
// of the wrong type does not, and only the form's findings are given.
TEST(DescriptionChecker, UnknownKeysComeWithTheOtherMistakes) {
    Json d = soundDescription();
    d["titles"][0]["colour"] = "red";
    d["titles"][0]["chapters"][1]["frame"] = 500;
    const std::vector<Finding> findings = check(d);
    // The order is fixed as well: the parser's finding about the unknown key first, then the
    // checker's about the chapter.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].place, "description.titles[0].colour");
    EXPECT_EQ(findings[0].message, "unknown key \"colour\"");
    EXPECT_EQ(findings[1].place, "description.titles[0].chapters[1].frame");

    // The description still has the unknown key and the chapter at frame 500. The wrong type keeps
    // the checker from running, so the chapter's finding disappears and the unknown key's stays.
    d["titles"][0]["names"] = 7;
    const std::vector<Finding> form = check(d);
    ASSERT_EQ(form.size(), 2u);
    // "names" comes before "colour" although the dumped text has them the other way round, so
    // findings on known keys precede the unknown ones of the same object.
    EXPECT_EQ(form[0].place, "description.titles[0].names");
    EXPECT_EQ(form[1].place, "description.titles[0].colour");
}

// Subtitles are placed in the frame_size; a title whose video is smaller shows only what lies in it.
TEST(DescriptionChecker, SubtitlesOutsideASmallerVideoAreWarned) {
    // The frame is 640x480 and the video 320x240. Text near the bottom of the frame lies below row
    // 240 and so wholly outside, text at 10, 10 lies inside, and text that starts at column 300
    // runs across the edge at 320.
    const struct {
        const char* name;
        Json packet;
        const char* lies;  // none: inside
    } cases[] = {
        {"default place, near the frame's bottom", {{"start", 1.0}, {"end", 2.0}, {"text", "Hello"}}, "outside"},
        {"placed inside", {{"start", 1.0}, {"end", 2.0}, {"text", "Hello"}, {"left", 10}, {"top", 10}}, nullptr},
        {"placed across the right edge",
         {{"start", 1.0}, {"end", 2.0}, {"text", "Hello"}, {"left", 300}, {"top", 10}},
         "partly outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json d = soundDescription();
        d["frame_size"] = {640, 480};
        // The main menu's buttons hold the link to the chapter menu, and the chapter menu's hold
        // one to a chapter. With them gone, the second menu and the chapters can be removed below
        // without leaving broken links.
        for (Json& m : d["languages"][0]["menus"]) m.erase("buttons");
        d["languages"][0]["menus"][0]["end_actions"] = Json::array({{{"play", "feature"}}});
        // Without the "chapters" button nothing leads to this menu any more, and leaving it in
        // would add a finding about an unreachable menu.
        d["languages"][0]["menus"].erase(1);
        d["titles"][0]["chapters"] = Json::array();
        d["titles"][0]["video"] = {{"generate", "video"}, {"frames", 100}, {"width", 320}, {"height", 240}};
        d["titles"][0]["subtitles"][0]["source"]["packets"] = Json::array({c.packet});
        const std::vector<Finding> findings = check(d);
        if (!c.lies) {
            EXPECT_EQ(findings, std::vector<Finding>{});
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << findings.front().message;
        // This finding is marked as a warning, so the test checks the flag as well as the text.
        EXPECT_TRUE(findings[0].warning);
        EXPECT_EQ(findings[0].place, "description.titles[0].subtitles[0].source.packets[0]");
        // "lies " directly before the expected word keeps the two cases apart: a message saying
        // "lies partly outside" does not contain "lies outside".
        EXPECT_NE(findings[0].message.find(std::string("in the frame_size of 640x480, lies ") + c.lies +
                                           " the title's video of 320x240"),
                  std::string::npos)
            << findings[0].message;
    }
}

}  // namespace
}  // namespace vexo
