// vexo render: every menu drawn as a viewer would see it, one PNG per menu and language: the background
// video's frame at the menu's start, every button's highlight decoded from its subtitle section at its
// place in its colours, each button's rectangle outlined (one pixel outside it, so that the highlight's
// pixels stay as they are) with its id and text; and an index.html that links the menus through their
// buttons' actions. With --frame, one frame of a segment's video instead.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "container/Records.h"
#include "media/PixelFont.h"
#include "names/OutputNames.h"
#include "menu/MenuTags.h"
#include "playback/MenuDriver.h"
#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/CountOption.h"
#include "support/Diagnostics.h"
#include "support/FileNavigation.h"
#include "support/FileReader.h"
#include "support/FrameDecode.h"
#include "support/MenuFile.h"
#include "support/OutputFile.h"
#include "support/RgbPng.h"
#include "support/SegmentWalk.h"
#include "support/TraceOption.h"
#include "support/TrackStreams.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

// The field out has two meanings: the folder of pictures and index.html for menus, or the PNG
// itself when frame is set. The segment is read only with frame, language and menu only without
// it.
struct RenderOptions {
    std::string file;
    std::string out;
    std::optional<std::string> language;
    std::optional<std::size_t> menu;
    std::optional<std::size_t> frame;
    std::size_t segment = 0;
    TraceOption trace;
};

constexpr RgbColour kNeutral{64, 64, 64};
constexpr RgbColour kOutline{0, 255, 255};
constexpr RgbColour kLabel{255, 255, 255};
constexpr RgbColour kLabelShadow{0, 0, 0};
// The picture size when neither the background nor the highlights say: what the subtitle decoder assumes.
constexpr std::uint32_t kDefaultWidth = 640;
constexpr std::uint32_t kDefaultHeight = 480;
// A subtitle packet larger than this is a damaged index, not a reason to allocate.
constexpr std::uint64_t kMaxPacket = 16u << 20;

// What the contact sheet needs to know of a menu whose pictures were all written. The menu pointer
// borrows from the loaded tree, so that tree must live until the index is written.
struct RenderedMenu {
    std::string language;
    std::string token;  // the language's part of the picture's name
    const VexoMediaMenu* menu = nullptr;
    std::string picture;  // file name in the folder
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::map<std::int32_t, std::string> buttonPictures;  // by button id: the menu with that highlight alone
};

// Draws one menu at a time and keeps the names the contact sheet prints. The constructor gathers
// the names of every language up front; render() then composes pictures from the tree. Options,
// reader and model are held by reference and must outlive it, and where_, packet_ and decoded_ are
// scratch that the next call overwrites, so one renderer cannot draw two menus at once.
class MenuRenderer {
public:
    MenuRenderer(const RenderOptions& options, FileReader& reader, const VexoMediaManager& model,
                 std::vector<FileIdentity> inputs)
        : options_(options), reader_(reader), model_(model), segments_(reader), inputs_(std::move(inputs)) {
        // The names as a player in each language shows them: the file's menu loaded once per language.
        for (const LanguageMenus* l : model_.getLanguageMenus()) {
            const std::string code = utf16ToUtf8(l->getLanguageCode());
            MenuDriver inLanguage;
            // A language whose menu does not load is passed over without a message. It gets no
            // entry in names_, so the sheet shows its titles and tracks by id and code.
            if (!loadFileMenu(reader_, inLanguage, code).loaded()) continue;
            Names& names = names_[code];
            Catalog titles;
            if (inLanguage.titleCatalog(titles) != NavResult::Done) continue;
            for (const CatalogEntry& t : titles) {
                // Titles and chapters go into one map by object id, which lets nameOf() take
                // either without being told which it is.
                names.objects[t.id] = utf16ToUtf8(t.name);
                Catalog chapters;
                if (inLanguage.chapterCatalog(t.id, chapters) == NavResult::Done)
                    for (const CatalogEntry& c : chapters) names.objects[c.id] = utf16ToUtf8(c.name);
                // Audio and subtitle tracks are read by the same loop through member pointers. The
                // catalog is reused, so it is emptied before each list, and a list that fails does
                // not stop the other.
                for (Catalog tracks;
                     const auto list : {&MenuDriver::audioTrackCatalog, &MenuDriver::subtitleTrackCatalog}) {
                    tracks.clear();
                    if ((inLanguage.*list)(t.id, tracks) != NavResult::Done) continue;
                    // An entry without a code cannot be looked up, and one without a name adds
                    // nothing: trackNameOf() gives "" for both, and the sheet then prints the code
                    // alone.
                    for (const CatalogEntry& c : tracks)
                        if (c.code && !c.name.empty()) names.tracks[{t.id, *c.code}] = utf16ToUtf8(c.name);
                }
            }
        }
    }

    // False when the picture could not be written; problems that still give a picture are said on the
    // standard error.
    bool render(const std::string& language, const std::string& token, const VexoMediaMenu& menu, RenderedMenu& out) {
        // Set before any drawing, because warn() puts it in front of each message, for example
        // "menu 5 (en)".
        where_ = "menu " + std::to_string(menu.getObjectID()) + " (" + language + ")";
        RgbPicture base = background(menu);
        const std::vector<const ButtonMenu*> buttons = buttonsOf(menu);
        // The base gets everything that all pictures of this menu share: background, outlines and
        // labels. Highlights stay out of it, as they differ from picture to picture.
        for (const ButtonMenu* b : buttons) {
            for (const MenuRectangle* r : rectanglesOf(*b)) outline(base, *r);
        }
        // Labels come after all the outlines, so a neighbouring button's outline does not run
        // through the text.
        for (const ButtonMenu* b : buttons) label(base, *b);
        // A copy, because the base is needed again without highlights for each button's own
        // picture below.
        RgbPicture picture = base;
        for (const ButtonMenu* b : buttons) highlight(picture, *b);

        // Filled in before the first write, so it holds values even when this returns false; the
        // caller must then drop it.
        out = {language,         token, &menu, menuPictureName(token, menu.getObjectID()), picture.width(),
               picture.height(), {}};
        if (!writePicture(out.picture, picture)) return false;
        // And as a viewer sees it with each button current: that button's highlight alone.
        const std::string stem = out.picture.substr(0, out.picture.size() - std::string_view(".png").size());
        for (const ButtonMenu* b : buttons) {
            RgbPicture one = base;
            // Starts from the base again, so the highlight of the button before does not carry
            // over. A button whose overlay cannot be drawn still gets its picture, only without a
            // highlight.
            highlight(one, *b);
            // With a menu picture named "en-menu-5.png", button 3 gives "en-menu-5-button-3.png".
            const std::string name = stem + "-button-" + std::to_string(b->getObjectID()) + ".png";
            if (!writePicture(name, one)) return false;
            out.buttonPictures[b->getObjectID()] = name;
        }
        return true;
    }

    // False, said, when the picture cannot be written.
    bool writePicture(const std::string& name, const RgbPicture& picture) {
        const std::string path = (std::filesystem::path(options_.out) / name).string();
        OutputFile file(path, inputs_, options_.out);
        // The picture goes to the path the output file hands out and counts as written only after
        // commit(), which is tried only if the PNG was written without an error. Whichever step
        // fails first supplies the one message.
        std::string error = file.ok() ? writeRgbPng(file.writingPath(), picture) : file.reason();
        if (error.empty() && !file.commit()) error = file.reason();
        if (!error.empty()) {
            reportFailure(path, error);
            return false;
        }
        return true;
    }

    // A title's or chapter's name in the language's menus; "" when it has none.
    [[nodiscard]] std::string nameOf(std::int32_t id, const std::string& language) const {
        // Looked up with find, as an unknown language must not add an entry here. A language that
        // did not load and an id without a name both end as "".
        const auto names = names_.find(language);
        if (names == names_.end()) return {};
        const auto it = names->second.objects.find(id);
        return it == names->second.objects.end() ? std::string() : it->second;
    }
    // A track's name (by its code, "02wb") in the language's menus; "" when it has none.
    [[nodiscard]] std::string trackNameOf(std::int32_t title, const std::string& code,
                                          const std::string& language) const {
        const auto names = names_.find(language);
        if (names == names_.end()) return {};
        const auto it = names->second.tracks.find({title, code});
        return it == names->second.tracks.end() ? std::string() : it->second;
    }

    // The buttons in the order the tree lists them; a node with the tag but another type is left
    // out. The pointers belong to the menu. The contact sheet calls this too, so its links cover
    // the same buttons as the pictures.
    static std::vector<const ButtonMenu*> buttonsOf(const VexoMediaMenu& menu) {
        std::vector<const ButtonMenu*> out;
        for (const MenuNode* n : menu.getChildrenByTagName(tags::ButtonMenu)) {
            if (const auto* b = dynamic_cast<const ButtonMenu*>(n)) out.push_back(b);
        }
        return out;
    }
    static std::vector<const MenuRectangle*> rectanglesOf(const ButtonMenu& button) {
        std::vector<const MenuRectangle*> out;
        for (const MenuNode* n : button.getChildrenByTagName(tags::MenuRectangle)) {
            if (const auto* r = dynamic_cast<const MenuRectangle*>(n)) out.push_back(r);
        }
        return out;
    }

private:
    void warn(const std::string& text) const {
        std::cerr << "vexo: " << oneLine(options_.file) << ": " << oneLine(where_) << ": " << oneLine(text) << '\n';
    }

    // The frame of the background video at the menu's start, or a neutral picture of the menu's size.
    RgbPicture background(const VexoMediaMenu& menu) {
        // Used as they are only when no format can be read. Every failure below ends in a neutral
        // picture and a warning, so a menu with a broken background is still drawn.
        std::uint32_t width = kDefaultWidth;
        std::uint32_t height = kDefaultHeight;
        if (menu.getBackgroundVideoID() == kNoObjectID) {
            // A menu without a background video is normal, so no warning is given here.
            sizeFromHighlights(menu, width, height);
            return RgbPicture(width, height, kNeutral);
        }
        const TrackLookup lookup = findTrackStream(model_, menu.getBackgroundVideoID());
        // Starts as the lookup's reason and is passed on to the later steps, so the warning at the
        // end tells of the step that failed.
        std::string reason = lookup.reason;
        if (lookup.found) {
            const SegmentHeader* h = segments_.at(lookup.found->segmentStart, reason);
            if (h != nullptr) {
                // The size is taken before decoding, so that if the frame cannot be decoded the
                // neutral picture still has the video's size and highlights land where they would
                // on the frame.
                if (const auto format = readRecord<BitmapInfoHeader>(h->formatBlock(lookup.found->stream));
                    format && format->width > 0) {
                    width = static_cast<std::uint32_t>(format->width);
                    // In a bitmap header a negative height means that the rows are stored from the
                    // top down: 720 by -576 is a picture of 720 by 576.
                    height = static_cast<std::uint32_t>(std::abs(format->height));
                }
                // A negative start frame becomes 0 before the cast; -1 cast directly would be a
                // huge frame number.
                const auto first = static_cast<std::size_t>(std::max(lookup.found->track->getStartFrame(), 0));
                DecodedFrame decoded = decodeVideoFrame(reader_, reader_.size(), *h, lookup.found->stream, first);
                if (decoded.picture) return std::move(*decoded.picture);
                reason = decoded.reason;
            }
        }
        warn(reason + "; a neutral background is drawn");
        // The size comes from the file, so it is held to 1 to 4096 on each side: a width of 100000
        // gives 4096 and a height of 0 gives 1.
        return RgbPicture(std::clamp<std::uint32_t>(width, 1, 4096), std::clamp<std::uint32_t>(height, 1, 4096),
                          kNeutral);
    }

    // Without a background, the picture is as large as the frame the highlights are placed on.
    void sizeFromHighlights(const VexoMediaMenu& menu, std::uint32_t& width, std::uint32_t& height) {
        // The first button whose subtitle stream has a usable format decides for the whole menu.
        // If none has, width and height keep the defaults the caller put in.
        for (const ButtonMenu* b : buttonsOf(menu)) {
            const TrackLookup lookup = findTrackStream(model_, b->getOverlayID());
            // Not reported: highlight() makes the same lookup for each button later and warns
            // there.
            std::string reason;
            const SegmentHeader* h = lookup.found ? segments_.at(lookup.found->segmentStart, reason) : nullptr;
            if (h == nullptr) continue;
            if (const auto format = readRecord<BitmapInfoHeader>(h->formatBlock(lookup.found->stream));
                format && format->width > 0 && format->height > 0) {
                width = std::min<std::uint32_t>(static_cast<std::uint32_t>(format->width), 4096);
                height = std::min<std::uint32_t>(static_cast<std::uint32_t>(format->height), 4096);
                return;
            }
        }
    }

    static void outline(RgbPicture& p, const MenuRectangle& r) {
        // A rectangle at 10,20 of 100 by 30 covers columns 10 to 109 and rows 20 to 49. Its
        // outline runs on columns 9 and 110 and rows 19 and 50, so no pixel inside is touched.
        const std::int64_t left = r.getLeft() - 1, top = r.getTop() - 1;
        // Widened to 64 bits before adding, so that a large left plus a large width does not
        // overflow.
        const std::int64_t right = std::int64_t{r.getLeft()} + r.getWidth(),
                           bottom = std::int64_t{r.getTop()} + r.getHeight();
        // A negative size draws nothing. A size of 0 passes: the outline's two sides are then next
        // to each other.
        if (r.getWidth() < 0 || r.getHeight() < 0) return;
        for (std::int64_t x = left; x <= right; ++x) {
            p.set(x, top, kOutline);
            p.set(x, bottom, kOutline);
        }
        for (std::int64_t y = top; y <= bottom; ++y) {
            p.set(left, y, kOutline);
            p.set(right, y, kOutline);
        }
    }

    // "#id text" just below the button's first rectangle.
    static void label(RgbPicture& p, const ButtonMenu& b) {
        const auto rectangles = rectanglesOf(b);
        // The text needs a rectangle to be placed by, so a button without one goes unlabelled; one
        // with several is labelled at the first only.
        if (rectangles.empty()) return;
        const MenuRectangle& r = *rectangles.front();
        const std::string text = "#" + std::to_string(b.getObjectID()) + " " + utf16ToUtf8(b.getText());
        const std::int64_t x = r.getLeft();
        // The outline's lower line is at top plus height, so 3 leaves a gap: with top 20 and
        // height 30 the line is on row 50 and the text is placed at row 53.
        const std::int64_t y = std::int64_t{r.getTop()} + r.getHeight() + 3;
        // The dark copy, one pixel right and down, must be drawn first so that the light text lies
        // over it and can be read on any background.
        drawText(p, x + 1, y + 1, text, kLabelShadow);
        drawText(p, x, y, text, kLabel);
    }

    // The button's overlay: entry startFrame of its subtitle stream, drawn where its header places it.
    void highlight(RgbPicture& p, const ButtonMenu& b) {
        // A button need not have a highlight, so this is no warning. The failures below warn and
        // return before the first pixel is set, leaving the picture as it was.
        if (b.getOverlayID() == kNoObjectID) return;
        const std::string button = "button " + std::to_string(b.getObjectID()) + ": ";
        const TrackLookup lookup = findTrackStream(model_, b.getOverlayID());
        std::string reason = lookup.reason;
        const SegmentHeader* h = lookup.found ? segments_.at(lookup.found->segmentStart, reason) : nullptr;
        if (h == nullptr) return warn(button + reason);
        const std::size_t stream = lookup.found->stream;
        const auto entry = static_cast<std::size_t>(std::max(lookup.found->track->getStartFrame(), 0));
        // The entry is checked against the index before its position and length are asked for, and
        // a stream of another kind is turned away before its bytes are taken for a subtitle.
        if (h->kind(stream) != StreamKind::Subtitle || entry >= h->entryCount(stream))
            return warn(button + "its overlay names no packet of a subtitle stream");
        const auto position = h->chunkDataPosition(stream, entry);
        const auto length = h->index(stream).length(entry);
        // The position is tested before the subtraction, which would otherwise wrap below zero. In
        // a file of 1000 bytes, a packet of 200 at 900 is refused because only 100 remain; adding
        // position and length instead could overflow with a damaged index.
        if (!position || !length || *length > kMaxPacket || *position > reader_.size() ||
            *length > reader_.size() - *position)
            return warn(button + "its highlight packet lies outside the file");
        packet_.resize(static_cast<std::size_t>(*length));
        // The buffer is reused, so after a short read its tail could still hold bytes of an
        // earlier button's packet. Such a packet is not decoded.
        if (readAt(reader_, reader_.size(), *position, packet_).bytes < packet_.size())
            return warn(button + "its highlight packet cannot be read");
        const auto header = unpackSubpictureHeader(packet_);
        if (!header) return warn(button + "its highlight packet is shorter than its header");
        // A highlight without any area is nothing to draw and nothing to warn about.
        if (header->width == 0 || header->height == 0) return;
        const auto bitmap = decodeSubpictureToBuffer(*header, decoded_);
        if (!bitmap) return warn(button + "its highlight is larger than the decoder takes");
        for (std::uint32_t y = 0; y < header->height; ++y) {
            for (std::uint32_t x = 0; x < header->width; ++x) {
                const std::uint8_t v = decodedPixel(*bitmap, header->width, header->height, x, y);
                // Value 0 is left undrawn, so the background shows through there; only the other
                // values are looked up in the header's colours.
                if (v == 0) continue;
                // The header places the highlight within the whole picture, not within the
                // button's rectangle: with left 100, the bitmap's column 5 goes to column 105.
                const SubpictureColour c = header->colour(v);
                p.set(std::int64_t{header->left} + x, std::int64_t{header->top} + y, {c.red, c.green, c.blue});
            }
        }
    }

    const RenderOptions& options_;
    FileReader& reader_;
    const VexoMediaManager& model_;
    SegmentCache segments_;
    std::vector<FileIdentity> inputs_;  // what no picture may overwrite
    struct Names {
        std::map<std::int32_t, std::string> objects;                         // titles and chapters
        std::map<std::pair<std::int32_t, std::string>, std::string> tracks;  // by title and track code
    };
    // Filled by the constructor only; a missing language means that its menu did not load.
    std::map<std::string, Names> names_;  // by language code
    std::string where_;
    // This and decoded_ are members so that their memory is used again from one highlight to the
    // next.
    std::vector<std::byte> packet_;
    std::vector<std::byte> decoded_;
};

// ---- the contact sheet --------------------------------------------------------------------------------

class ContactSheet {
public:
    // Keeps references to all three arguments. The list of menus must be complete before write()
    // is called, since menuLink() uses it to tell which menus have a section on the page.
    ContactSheet(const MenuRenderer& renderer, const VexoMediaManager& model, const std::vector<RenderedMenu>& menus)
        : renderer_(renderer), model_(model), menus_(menus) {}

    std::string write(const std::string& file) const {
        std::ostringstream out;
        out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Menus of " << htmlText(file)
            << "</title>\n<style>body{font-family:sans-serif;background:#222;color:#eee}a{color:#8cf}"
               "section{margin:2em 0}img{display:block;border:1px solid #555}</style></head>\n<body>\n<h1>Menus of "
            << htmlText(file) << "</h1>\n";
        std::string language;
        for (const RenderedMenu& m : menus_) {
            // A heading is written whenever the language changes, so the menus of one language
            // must stand together in the list. renderMenus() ensures this by going through the
            // menus language by language.
            if (m.language != language) {
                language = m.language;
                out << "<h2>Language \"" << htmlText(language) << "\"</h2>\n";
            }
            section(out, m);
        }
        out << "</body></html>\n";
        return out.str();
    }

private:
    void section(std::ostream& out, const RenderedMenu& m) const {
        // Must come first: named() and track(), called further down through actions(), look names
        // up in this language.
        language_ = m.language;
        const VexoMediaMenu& menu = *m.menu;
        const std::string id = std::to_string(menu.getObjectID());
        // The section's id, such as "menu-5", is the anchor that menuLink() and firstMenuTarget()
        // point to; the three must keep the same form.
        out << "<section id=\"menu-" << id << "\">\n<h3>" << htmlText(utf16ToUtf8(menu.getMenuName())) << " (menu "
            << id << ", type \"" << htmlText(utf16ToUtf8(menu.getMenuType())) << "\")</h3>\n";
        // The size given is that of the PNG, so the picture is shown at its own scale and the
        // areas below can use the menu's coordinates unchanged.
        out << "<img src=\"" << htmlText(m.picture) << "\" width=\"" << m.width << "\" height=\"" << m.height
            << "\" usemap=\"#map-" << id << "\" alt=\"menu " << id << "\">\n<map name=\"map-" << id << "\">\n";
        for (const ButtonMenu* b : MenuRenderer::buttonsOf(menu)) {
            // All rectangles of a button lead to the same place. A button that opens no menu links
            // to its own section, so a click stays where it is.
            const std::string target = firstMenuTarget(*b);
            for (const MenuRectangle* r : MenuRenderer::rectanglesOf(*b)) {
                // An HTML area takes corners, not a size: a rectangle at 10,20 of 100 by 30
                // becomes "10,20,110,50".
                out << "<area shape=\"rect\" coords=\"" << r->getLeft() << "," << r->getTop() << ","
                    << std::int64_t{r->getLeft()} + r->getWidth() << "," << std::int64_t{r->getTop()} + r->getHeight()
                    << "\" href=\"" << (target.empty() ? "#menu-" + id : target) << "\" alt=\""
                    << htmlText(utf16ToUtf8(b->getText())) << "\">\n";
            }
        }
        out << "</map>\n<ul>\n";
        // The list says in words what the map cannot: every action of a button in order, including
        // those that play something or choose a track.
        for (const ButtonMenu* b : MenuRenderer::buttonsOf(menu)) {
            const auto picture = m.buttonPictures.find(b->getObjectID());
            out << "<li>button " << b->getObjectID() << " \"" << htmlText(utf16ToUtf8(b->getText())) << "\""
                << (b->getObjectID() == menu.getStartingMenuItemID() ? " (starting)" : "")
                << (picture == m.buttonPictures.end()
                        ? ""
                        : " (<a href=\"" + htmlText(picture->second) + "\">highlighted</a>)")
                << ": " << actions(b->findByIdAndTag(b->getSelectAction(), tags::Action)) << "</li>\n";
        }
        // The end action is optional, and its line is left out when the menu has none.
        if (const MenuNode* end = menu.findByIdAndTag(menu.getEndActionID(), tags::Action)) {
            out << "<li>when the background ends: " << actions(end) << "</li>\n";
        }
        out << "</ul>\n</section>\n";
    }

    std::string menuLink(std::int32_t id) const {
        const auto* menu = dynamic_cast<const VexoMediaMenu*>(model_.findByIdAndTag(id, tags::VexoMediaMenu));
        const std::string name = menu ? " \"" + htmlText(utf16ToUtf8(menu->getMenuName())) + "\"" : "";
        // The name comes from the whole tree, but a link is made only to a menu in the list. With
        // --menu or --language the target may not have been drawn, and it is then named as plain
        // text.
        const bool rendered = std::any_of(menus_.begin(), menus_.end(),
                                          [&](const RenderedMenu& m) { return m.menu->getObjectID() == id; });
        if (!rendered) return "menu " + std::to_string(id) + name;
        return "<a href=\"#menu-" + std::to_string(id) + "\">menu " + std::to_string(id) + name + "</a>";
    }

    // An area can have only one link, so the first transition among the actions is taken: one to
    // menu 7 gives "#menu-7". The result is empty when the button has no action or none that
    // changes the menu.
    std::string firstMenuTarget(const ButtonMenu& b) const {
        const MenuNode* action = b.findByIdAndTag(b.getSelectAction(), tags::Action);
        if (action == nullptr) return {};
        for (const MenuNode* n : action->getChildrenByTagName(tags::MenuTransitionAction)) {
            if (const auto* t = dynamic_cast<const MenuTransitionAction*>(n))
                return "#menu-" + std::to_string(t->getMenuID());
        }
        return {};
    }

    // Gives 12 "Opening" for an object with a name and plain 12 for one without. The name comes
    // from the file, so it is escaped for the page.
    std::string named(std::int32_t id) const {
        const std::string name = renderer_.nameOf(id, language_);
        return std::to_string(id) + (name.empty() ? "" : " \"" + htmlText(name) + "\"");
    }

    // "Deutsch" (02wb), or the code alone when the track has no name in the section's language.
    std::string track(std::int32_t title, const std::u16string& code) const {
        const std::string text = utf16ToUtf8(code);
        // The title is part of the key, because the same track code can have another name in
        // another title.
        const std::string name = renderer_.trackNameOf(title, text, language_);
        return name.empty() ? "\"" + htmlText(text) + "\"" : "\"" + htmlText(name) + "\" (" + htmlText(text) + ")";
    }

    // Describes the children in order, as in: play title 3, then make button 4 current. A child of
    // another kind adds no words; if no child adds any, or there is no action at all, the text is
    // "nothing".
    std::string actions(const MenuNode* action) const {
        if (action == nullptr) return "nothing";
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < action->getChildCount(); ++i) {
            const MenuNode* n = action->getChild(i);
            if (const auto* play = dynamic_cast<const PlayAction*>(n)) {
                // Both kinds of playing share the type PlayAction, so only the tag tells them
                // apart.
                const bool resume = n->getTagName() == tags::PlayFromCurrentOffsetAction;
                // Playing a whole title names the title as its media object too: object 3 with
                // title 3 reads "play title 3", while object 12 reads "play chapter 12 of title
                // 3".
                const bool chapter = play->getMediaObjectID() != play->getTitleID();
                parts.push_back(std::string(resume ? "resume" : "play") +
                                (chapter ? " chapter " + named(play->getMediaObjectID()) + " of" : "") + " title " +
                                named(play->getTitleID()));
            } else if (const auto* menu = dynamic_cast<const MenuTransitionAction*>(n)) {
                parts.push_back("go to " + menuLink(menu->getMenuID()));
            } else if (const auto* button = dynamic_cast<const ButtonTransitionAction*>(n)) {
                parts.push_back("make button " + std::to_string(button->getButtonMenuID()) + " current");
            } else if (const auto* audio = dynamic_cast<const AudioSelectAction*>(n)) {
                parts.push_back("audio track " + track(audio->getTitleID(), audio->getTrackID()) + " of title " +
                                named(audio->getTitleID()));
            } else if (const auto* subtitle = dynamic_cast<const SubtitleSelectAction*>(n)) {
                parts.push_back("subtitle track " + track(subtitle->getTitleID(), subtitle->getTrackID()) +
                                " of title " + named(subtitle->getTitleID()));
            }
        }
        if (parts.empty()) return "nothing";
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : ", then ") + p;
        return out;
    }

    const MenuRenderer& renderer_;
    const VexoMediaManager& model_;
    const std::vector<RenderedMenu>& menus_;
    mutable std::string language_;  // of the section being written: its names are that language's
};

// Handed to each OutputFile. The list is empty when the input's identity cannot be had.
std::vector<FileIdentity> inputsOf(const RenderOptions& options) {
    std::vector<FileIdentity> inputs;
    if (const auto input = identityOf(options.file)) inputs.push_back(*input);
    return inputs;
}

// Needs options.frame to be set, as it is read without a check; runRender() calls this only then.
int renderFrame(const RenderOptions& options, FileReader& reader) {
    const std::vector<SegmentEntry> segments = walkSegments(reader, reader.size());
    // Must come before the segment is indexed below, as the number is the user's and may be past
    // the end.
    if (const auto problem = segmentChoiceProblem(segments, reader.size(), options.segment))
        return reportFailure(options.file, *problem);
    const SegmentEntry& segment = segments[options.segment];
    if (!segment.parsed) return reportFailure(options.file, describeFailure(options.segment, segment));
    const SegmentHeader& h = segment.header;
    std::optional<std::size_t> video;
    // Stops at the first video stream; any further ones in the segment cannot be chosen.
    for (std::size_t i = 0; i < h.streamCount() && !video; ++i) {
        if (h.kind(i) == StreamKind::Video) video = i;
    }
    const std::string where = "segment " + std::to_string(options.segment) + ": ";
    if (!video) return reportFailure(options.file, where + "it has no video stream");
    DecodedFrame decoded = decodeVideoFrame(reader, reader.size(), h, *video, *options.frame);
    if (!decoded.picture) return reportFailure(options.file, where + decoded.reason);
    // Here the output is a single file, so unlike the menus' pictures it is opened without a
    // folder.
    OutputFile out(options.out, inputsOf(options));
    std::string error = out.ok() ? writeRgbPng(out.writingPath(), *decoded.picture) : out.reason();
    if (error.empty() && !out.commit()) error = out.reason();
    if (!error.empty()) return reportFailure(options.out, error);
    return kExitOk;
}

int renderMenus(const RenderOptions& options, FileReader& reader) {
    // Declared before the redirect that points at it, so that it is destroyed after it.
    StderrConsoleSink sideChannel;
    const ScopedConsoleSink redirect(&sideChannel);
    MenuDriver driver;
    // This load only makes sure that the menu can be loaded in the wanted language, and gives the
    // reason if not. What is drawn comes from the tree loaded next.
    const FileMenuLoad load = loadFileMenu(reader, driver, options.language.value_or(""));
    if (!load.loaded()) return reportFailure(options.file, load.reason);
    const MenuFile menuFile = loadMenuFile(options.file);
    if (!menuFile.tree) return reportFailure(options.file, menuFile.error);
    // The chosen and rendered menus below are pointers into this tree, so menuFile must stay in
    // scope until the index is written.
    const VexoMediaManager& model = *menuFile.tree;

    struct Chosen {
        std::string language;
        std::string token;
        const VexoMediaMenu* menu;
    };
    std::vector<Chosen> chosen;
    bool languageFound = false;
    std::size_t place = 0;
    // What there is, for a --language or --menu that names nothing: "en", "fr"; "1 (en)", "10 (fr)".
    std::string languages, menus;
    // Gathered in a pass of its own, because the choosing pass skips what does not match. All
    // languages are listed, but menus only of the language asked for, if one was.
    for (const LanguageMenus* l : model.getLanguageMenus()) {
        const std::string code = utf16ToUtf8(l->getLanguageCode());
        languages += (languages.empty() ? "\"" : ", \"") + code + "\"";
        for (const MenuNode* n : l->getChildrenByTagName(tags::VexoMediaMenu)) {
            if (options.language && *options.language != code) continue;
            menus += (menus.empty() ? "" : ", ") + std::to_string(n->getObjectID()) + " (" + code + ")";
        }
    }
    for (const LanguageMenus* l : model.getLanguageMenus()) {
        // Counted before the filter, so that a language gets the same place, and so the same file
        // names, with --language as without it.
        ++place;
        const std::string code = utf16ToUtf8(l->getLanguageCode());
        if (options.language && *options.language != code) continue;
        languageFound = true;
        const std::string token = languageNamePart(l->getLanguageCode(), place);
        // File names use the token, not the code. When the two differ, the user is told which
        // names to look for.
        if (token != code) {
            reportWarning(options.file, "language \"" + code + "\" is not a language code; its menus are named \"" +
                                            token + "-menu-N.png\"");
        }
        for (const MenuNode* n : l->getChildrenByTagName(tags::VexoMediaMenu)) {
            const auto* menu = dynamic_cast<const VexoMediaMenu*>(n);
            if (menu == nullptr) continue;
            // Compared as signed 64-bit numbers; compared as unsigned, a negative object id would
            // turn into a huge number.
            if (options.menu && static_cast<std::int64_t>(*options.menu) != menu->getObjectID()) continue;
            chosen.push_back({code, token, menu});
        }
    }
    // Tested before the empty list, which would also be true here, so that the message names the
    // language as the cause.
    if (options.language && !languageFound)
        return reportFailure(options.file, "the menu has no language \"" + *options.language + "\" (it has " +
                                               (languages.empty() ? std::string("none") : languages) + ")");
    // Everything is chosen before the folder is made, so a --menu or --language that matches
    // nothing leaves the disk as it was.
    if (chosen.empty()) {
        return reportFailure(
            options.file, options.menu ? "there is no menu " + std::to_string(*options.menu) +
                                             (options.language ? " in \"" + *options.language + "\"" : std::string()) +
                                             " (menus: " + (menus.empty() ? std::string("none") : menus) + ")"
                                       : std::string("the menu has no menus"));
    }

    std::error_code ec;
    // A folder that is already there is no error.
    std::filesystem::create_directories(options.out, ec);
    if (ec) return reportFailure(options.file, "cannot create " + options.out + ": " + ec.message());
    // One renderer for all menus, because its constructor loads the file's menu once for every
    // language.
    MenuRenderer renderer(options, reader, model, inputsOf(options));
    std::vector<RenderedMenu> rendered;
    int status = kExitOk;
    for (const Chosen& c : chosen) {
        RenderedMenu r;
        // A menu with a picture that could not be written is left out of the sheet, and the rest
        // are still drawn. The command then ends with a failure status even if the index is
        // written.
        if (renderer.render(c.language, c.token, *c.menu, r)) {
            rendered.push_back(r);
        } else {
            status = kExitUnusable;
        }
    }
    const ContactSheet sheet(renderer, model, rendered);
    const std::string indexPath = (std::filesystem::path(options.out) / "index.html").string();
    OutputFile index(indexPath, inputsOf(options), options.out);
    // Only the file's name goes into the page, not the path it was read from.
    const std::string text = sheet.write(std::filesystem::path(options.file).filename().string());
    // Each step runs only if the one before it succeeded, so an index that was not fully written
    // is never committed.
    if (!index.ok() || !index.write(std::as_bytes(std::span(text))) || !index.commit())
        return reportFailure(indexPath, index.reason());
    return status;
}

int runRender(const RenderOptions& options) {
    const TraceScope tracing(options.trace);
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());
    // With --frame the menus are not loaded at all, so a frame can be drawn from a file without
    // any.
    return options.frame ? renderFrame(options, reader) : renderMenus(options, reader);
}

}  // namespace

void registerRenderCommand(CLI::App& app, int& exitStatus) {
    // The callback copies this pointer, which keeps the options alive after this function returns.
    // The parser writes into the same object before the callback runs.
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "Draw every menu as a PNG with an index.html, or one video frame");
    command->add_option("FILE", options->file, "The file to read")->required();
    command
        ->add_option("-o,--out,--output", options->out,
                     "The folder for the menus' pictures and index.html; with --frame, the PNG")
        ->required();
    command->add_option("--language", options->language, "Only the menus of this language code");
    command->add_option("--menu", options->menu, "Only the menu of this object id")->transform(countOption());
    command->add_option("--frame", options->frame, "Draw frame N of a segment's video instead (from 0)")
        ->transform(countOption());
    // A plain number rather than an optional: without the option it stays 0, the first segment.
    addSegmentOption(command, options->segment, "With --frame: the N-th segment (from 0, in file order; default 0)");
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runRender(*options); });
}

}  // namespace vexo::cli
