// Reading and writing a large menu tree: nodes per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

#include "menu/MenuChunkUtility.h"
#include "menu/MenuNodes.h"

namespace {

using namespace vexo;

// Ids follow creation order, so a parent's id is lower than its children's. The node moves into
// the parent, and callers go on using the returned reference while they add siblings and children.
template <typename Node>
Node& add(MenuNode& parent, std::int32_t& nextId) {
    auto node = std::make_unique<Node>();
    node->setObjectID(nextId++);
    return parent.addChild(std::move(node));
}

// Counts the node itself plus its whole subtree, so a leaf gives 1. The recursion goes as deep as
// the tree.
std::size_t countNodes(const MenuNode& node) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < node.getChildCount(); ++i) n += countNodes(*node.getChild(i));
    return n;
}

// Menus with buttons and actions, and titles with chapters, tracks and translated names: about 40,000 nodes.
std::unique_ptr<VexoMediaManager> largeTree() {
    // One counter serves the whole tree, which keeps the ids unique across menus, titles and
    // translations. The root takes none from it.
    std::int32_t id = 1;
    auto root = std::make_unique<VexoMediaManager>();
    root->setDefaultLanguage(u"en");
    for (const char16_t* language : {u"en", u"de", u"fr", u"es"}) {
        auto& menus = add<LanguageMenus>(*root, id);
        menus.setLanguageCode(language);
        for (int m = 0; m < 50; ++m) {
            auto& menu = add<VexoMediaMenu>(menus, id);
            // The letter wraps after 26 menus, so menus 0 and 26 of a language are both page A;
            // their object ids still differ.
            menu.setMenuName(u"Chapter selection page " + std::u16string(1, static_cast<char16_t>(u'A' + m % 26)));
            menu.setMenuType(u"chapter");
            for (int b = 0; b < 12; ++b) {
                // Each button adds five nodes: itself, its area, its action and the two commands
                // under that action. A menu of 12 buttons is therefore 61 nodes.
                auto& button = add<ButtonMenu>(menu, id);
                button.setText(u"Chapter button");
                auto& area = add<MenuRectangle>(button, id);
                area.setLeft(b * 10);
                area.setWidth(100);
                auto& action = add<Action>(button, id);
                add<PlayAction>(action, id).setTitleID(7);
                add<AudioSelectAction>(action, id).setTrackID(u"01wb");
            }
        }
    }
    // Both branches are created before the titles because the loop below fills them in step: a
    // chapter goes under media while its name goes under table. The ids of the two branches are
    // therefore interleaved.
    auto& media = add<Media>(*root, id);
    auto& table = add<TranslationTable>(*root, id);
    for (int t = 0; t < 100; ++t) {
        auto& title = add<Title>(media, id);
        title.setDefaultAudioTrack(u"01wb");
        add<MediaSource>(title, id).setFileOffset(t * 1000000LL);
        for (int c = 0; c < 20; ++c) {
            auto& chapter = add<Chapter>(title, id);
            auto& video = add<MediaTrack>(chapter, id);
            video.setTrackID(u"00dc");
            video.setEndFrame(c * 100);
            auto& audio = add<MediaTrack>(chapter, id);
            audio.setTrackID(u"01wb");
            // Matches the video track's end at 25 frames a second: chapter 19 ends at frame 1900
            // and at 76 seconds.
            audio.setEndTime(c * 4.0);
            auto& lookup = add<TranslationLookup>(table, id);
            auto& name = add<Translation>(lookup, id);
            name.setLanguageCode(u"en");
            name.setText(u"Chapter name in English");
        }
    }
    return root;
}

void BM_WriteMenu(benchmark::State& state) {
    // Building and counting the tree stay outside the loop, so only the writing is timed.
    auto tree = largeTree();
    const std::size_t nodes = countNodes(*tree);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto written = MenuChunkUtility::writeMenu(*tree);
        // Overwritten on each pass; the byte total below multiplies the last pass's size by the
        // number of passes.
        bytes = written.size();
        benchmark::DoNotOptimize(written.data());
    }
    // The count is for one pass. The flag makes the library multiply it by the iterations and
    // divide by the time, which gives nodes per second.
    state.counters["nodes"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteMenu)->Unit(benchmark::kMillisecond);

void BM_ParseMenu(benchmark::State& state) {
    auto tree = largeTree();
    const std::size_t nodes = countNodes(*tree);
    // The input is the writer's own output, made once before timing starts. A change to what the
    // writer emits therefore changes this benchmark's load too.
    const auto written = MenuChunkUtility::writeMenu(*tree);
    for (auto _ : state) {
        auto parsed = MenuChunkUtility::parseMenu(written);
        // The parsed result is destroyed at the end of each pass, still inside the timed loop, so
        // the rate includes releasing it.
        benchmark::DoNotOptimize(parsed.get());
    }
    state.counters["nodes"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written.size()));
}
BENCHMARK(BM_ParseMenu)->Unit(benchmark::kMillisecond);

}  // namespace
