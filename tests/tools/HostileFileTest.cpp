// Files made to mislead the tool: what they hold never decides where it writes, and what they claim never
// decides how much it allocates.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "DemoSample.h"
#include "ToolRunner.h"
#include "support/Utf.h"

// The address sanitizer, as gcc and clang each say it is on: the memory figures of a process differ there.
#if defined(__SANITIZE_ADDRESS__)
#define VEXO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_ADDRESS_SANITIZER 1
#endif
#endif

namespace vexo::tooltest {
namespace {

namespace fs = std::filesystem;

// Every file and link under folder, as paths relative to it.
std::set<std::string> everythingUnder(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// The demo with its first language's code replaced; the first menu's name gives or takes the characters,
// so that the menu chunk keeps its size.
DemoFile demoWithLanguageCode(const TempDir& dir, const std::u16string& code) {
    DemoFile demo = authorDemo(dir);
    demo.rewriteMenu([&](VexoMediaManager& tree) {
        LanguageMenus& language = *tree.getLanguageMenus().front();
        auto* menu = dynamic_cast<VexoMediaMenu*>(language.getChildrenByTagName(tags::VexoMediaMenu).front());
        std::u16string name = menu->getMenuName();
        const auto grown =
            static_cast<std::ptrdiff_t>(code.size()) - static_cast<std::ptrdiff_t>(language.getLanguageCode().size());
        if (grown > 0) name.resize(name.size() - static_cast<std::size_t>(grown));
        if (grown < 0) name.append(static_cast<std::size_t>(-grown), u'x');
        menu->setMenuName(name);
        language.setLanguageCode(code);
    });
    return demo;
}

std::int32_t firstMenuId(const DemoFile& demo) {
    return demo.tree().getLanguageMenus().front()->getChildrenByTagName(tags::VexoMediaMenu).front()->getObjectID();
}

TEST(RenderOutput, PictureNamesAreMadeOnlyOfWhatTheToolVouchesFor) {
    struct Case {
        const char* what;
        std::u16string code;
    };
    // An absolute code short enough to take the place of a menu name's characters: a file in /tmp.
    const std::u16string absolute = utf8ToUtf16("/tmp/v" + std::to_string(::getpid() % 100000));
    const Case cases[] = {
        {"an absolute code", absolute},   {"a code that climbs out", u"../../x"},
        {"a code with a slash", u"a/b"},  {"a code with a NUL", std::u16string(u"e\0n", 3)},
        {"a code of markup", u"<b>'&\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const DemoFile demo = demoWithLanguageCode(dir, c.code);
        // Where the code, taken as a path, would have put the first picture.
        const std::string victim = utf16ToUtf8(absolute) + "-menu-" + std::to_string(firstMenuId(demo)) + ".png";
        writeBytes(victim, std::as_bytes(std::span("keep", 4)));
        const std::set<std::string> outside = everythingUnder(dir.path());

        const ToolResult r = runVexo({"render", demo.path, "--out", dir.file("out")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("is not a language code; its menus are named \"language1-menu-N.png\""), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find('\0'), std::string::npos);
        // Nothing was written outside the output folder, and inside it only the names the tool made.
        std::set<std::string> after = everythingUnder(dir.path());
        std::erase_if(after, [](const std::string& name) { return name.starts_with("out"); });
        EXPECT_EQ(after, outside);
        EXPECT_EQ(readBytes(victim), std::vector<std::byte>(std::as_bytes(std::span("keep", 4)).begin(),
                                                            std::as_bytes(std::span("keep", 4)).end()));
        for (const std::string& name : everythingUnder(dir.file("out"))) {
            EXPECT_TRUE(name == "index.html" || name.starts_with("language1-menu-") || name.starts_with("fr-menu-"))
                << name;
        }
        EXPECT_TRUE(fs::exists(dir.file("out/language1-menu-" + std::to_string(firstMenuId(demo)) + ".png")));
        // The page shows the code as text, never as markup.
        const std::vector<std::byte> page = readBytes(dir.file("out/index.html"));
        const std::string html(reinterpret_cast<const char*>(page.data()), page.size());
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        fs::remove(victim);
        if (c.code == u"<b>'&\"") {
            EXPECT_NE(html.find("Language \"&lt;b&gt;&#39;&amp;&quot;\""), std::string::npos) << html;
        }
    }
}

TEST(RenderOutput, ALinkPlantedInTheOutputFolderIsNotFollowedOutOfIt) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const std::string picture = "en-menu-" + std::to_string(firstMenuId(demo)) + ".png";
    fs::create_directories(dir.file("out"));
    writeBytes(dir.file("victim.png"), std::as_bytes(std::span("keep", 4)));
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"to a file outside", dir.file("victim.png")},
        {"to a file not made yet outside", "../made.png"},
        {"to a device", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.file("out/" + picture));
        fs::create_symlink(c.target, dir.file("out/" + picture));
        const ToolResult r = runVexo({"render", demo.path, "--out", dir.file("out")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(picture + ": cannot write: it is a symbolic link that leads out of the output folder"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_symlink(dir.file("out/" + picture)));
        EXPECT_EQ(readBytes(dir.file("victim.png")).size(), 4u);
        EXPECT_FALSE(fs::exists(dir.file("made.png")));
        // The other menus are drawn all the same.
        EXPECT_TRUE(fs::exists(dir.file("out/index.html")));
    }
    // A link that stays inside the folder is written through, as any output link is.
    fs::remove(dir.file("out/" + picture));
    fs::create_symlink("kept.png", dir.file("out/" + picture));
    const ToolResult r = runVexo({"render", demo.path, "--out", dir.file("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("out/" + picture)));
    EXPECT_TRUE(fs::is_regular_file(dir.file("out/kept.png")));
}

TEST(OutputLinks, ADanglingLinkKeepsBeingALinkAndItsTargetIsWritten) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    fs::create_symlink("t.avi", dir.file("out.avi"));
    ToolResult r = runVexo({"extract", demo.path, "--segment", "0", "-o", dir.file("out.avi")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("out.avi")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("t.avi")));
    // A link into a folder that does not exist: refused with the reason, the link as it was.
    fs::create_symlink("nowhere/t.avi", dir.file("lost.avi"));
    r = runVexo({"extract", demo.path, "--segment", "0", "-o", dir.file("lost.avi")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexo: " + dir.file("lost.avi") + ": cannot write: No such file or directory\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("lost.avi")));
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

TEST(ConvertOutput, ATitleThatFailsLeavesNoTitleWritten) {
    TempDir dir;
    DemoFile demo = authorDemo(dir, [](nlohmann::ordered_json& description) {
        nlohmann::ordered_json second = description["titles"][0];
        second["id"] = "second";
        for (const char* list : {"chapters", "audio", "subtitles"}) {
            for (auto& item : second[list]) item["id"] = "second-" + item["id"].get<std::string>();
        }
        for (const char* key : {"default_audio", "default_subtitle"}) {
            if (second.contains(key)) second[key] = "second-" + second[key].get<std::string>();
        }
        description["titles"].push_back(second);
    });
    // The second title's media points at no segment.
    demo.rewriteMenu([](VexoMediaManager& tree) {
        std::vector<MenuNode*> sources;
        tree.getDescendantsByTagName(tags::MediaSource, sources);
        dynamic_cast<MediaSource&>(*sources.back()).setFileOffset(1);
    });
    const ToolResult r = runVexo({"convert", demo.path, "-o", dir.file("out.mkv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("title 2"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out-1.mkv")));
    EXPECT_FALSE(fs::exists(dir.file("out-2.mkv")));
    EXPECT_EQ(everythingUnder(dir.path()), (std::set<std::string>{"demo.avi"}));
}

TEST(StandardOutput, AWriteThatFailsSaysWhy) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    struct Case {
        const char* what;
        RunLimits limits;
        std::string reason;
    };
    RunLimits full;
    full.standardOutput = "/dev/full";
    RunLimits limited;
    limited.fileSize = 100;
    const Case cases[] = {
        {"a full disk", full, "No space left on device"},
        {"a file size limit", limited, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* command : {"info", "packets"}) {
            const ToolResult r = runVexoLimited({command, demo.path}, c.limits);
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.err, std::string("vexo: the standard output: cannot write: ") + c.reason + "\n") << command;
        }
    }
}

// The last segment's index claims 1.6 GB and the file has a hole that long: the claim is refused without
// being read, and nothing of its size is allocated.
TEST(HugeIndexClaim, IsRefusedWithoutAllocatingIt) {
    TempDir dir;
    DemoFile demo = authorDemo(dir);
    const long plainPeak = runVexoLimited({"info", demo.path}, {}).peakKilobytes;
    const SegmentLayout& last = demo.authored.segments.back().layout;
    const std::uint64_t index = *last.indexPosition;
    const std::uint32_t claim = 1'600'000'000u;
    std::byte size[4];
    for (std::size_t i = 0; i < 4; ++i) size[i] = std::byte(claim >> (8 * i));
    demo.patch(index + 4, size);
    // The segment grows to hold it, so that the file's walk ends where the segment does.
    const std::uint64_t segmentSize = index + 8 + claim - (last.start + 8);
    for (std::size_t i = 0; i < 4; ++i) size[i] = std::byte(segmentSize >> (8 * i));
    demo.patch(last.start + 4, size);
    fs::resize_file(demo.path, index + 8 + claim);
    struct stat st {};
    ASSERT_EQ(::stat(demo.path.c_str(), &st), 0);
    ASSERT_LT(st.st_blocks * 512, 64 << 20) << "the file is to be sparse";

    const ToolResult r = runVexoLimited({"info", demo.path}, {});
    EXPECT_EQ(r.status, 0) << r.err;  // the first segment parses; the last is reported
    EXPECT_NE(r.out.find("claims 100000000 entries, more than the \"movi\" list"), std::string::npos) << r.out;
    // As much memory as for the file before its claim grew (the sanitizers' own is in both).
    EXPECT_LT(r.peakKilobytes, plainPeak + 16 * 1024);
#if !defined(VEXO_ADDRESS_SANITIZER)
    EXPECT_LT(r.peakKilobytes, 64 * 1024);
#endif
}

// A metadata block that claims 1.5 GB over a hole that long is read as far as the file goes: a process
// without that much memory refuses the segment, naming the file, instead of ending.
TEST(MemoryLimit, ASegmentThatDoesNotFitIsRefusedWithTheFileNamed) {
#if defined(VEXO_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#else
    TempDir dir;
    DemoFile demo = authorDemo(dir);
    const std::uint64_t list = *demo.authored.segments.front().layout.metadataListPosition;
    constexpr std::uint32_t kClaim = 1'500'000'000u;
    std::byte size[4];
    for (std::size_t i = 0; i < 4; ++i) size[i] = std::byte(kClaim >> (8 * i));
    demo.patch(list + 16, size);  // the metadata chunk's size; the list's own size still leads on
    fs::resize_file(demo.path, list + 20 + kClaim);
    RunLimits limits;
    limits.addressSpace = 1ull << 30;
    const ToolResult r = runVexoLimited({"packets", demo.path}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vexo: " + demo.path + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not enough memory to read the segment's header"), std::string::npos) << r.err;
#endif
}

}  // namespace
}  // namespace vexo::tooltest
