/*
 * Turns the JSON text of a description into the Description tree, noting mistakes as findings with
 * their place instead of stopping at the first. The text is parsed twice: into a tree, then as a
 * stream of events that recovers the written order of "names" objects, which the tree loses. One
 * method per kind of object walks the tree; each opens a reader on its object, asks for the keys
 * it knows and keeps a default where a value is absent or refused. Readers and walker append to
 * one shared list of findings, and a reader adds the unknown keys as it is destroyed, so the list
 * is whole only once the walk has returned. The result counts as complete when nothing but unknown
 * keys was found.
 */
#include "authoring/Description.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "container/CodeTables.h"
#include "support/Utf.h"

namespace vexo {

// Returns none when the code is in the table. The sizes are compared first because this form of
// std::equal reads as many elements from the row as the code has. The cast to unsigned char keeps
// a byte above 127 from turning negative before it is compared with a char16_t. Letter case
// counts.
std::optional<std::string> languageCodeMistake(std::string_view code) {
    for (const LanguageRow& row : languageTable()) {
        if (row.code.size() == code.size() &&
            std::equal(code.begin(), code.end(), row.code.begin(),
                       [](char c, char16_t u) { return static_cast<unsigned char>(c) == u; }))
            return std::nullopt;
    }
    // Appended piece by piece: gcc 12 at -O3 takes "literal" + std::string for an overlapping copy.
    std::string text = "\"";
    text += code;
    text += "\" is not a language code (two lower-case letters of the code table, such as \"en\")";
    return text;
}

namespace {

using Json = nlohmann::json;

// Worded to follow "found " in a finding. The last line needs no test: of the kinds a JSON text
// can give, only an object is left by then.
std::string typeName(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a text";
    if (v.is_array()) return "an array";
    return "an object";
}

// The start of an unknown key's finding, which leaves the rest of the description whole.
constexpr std::string_view kUnknownKey = "unknown key ";

// Reads the keys of one JSON object; every key that was not asked for is reported as unknown when the
// reader goes out of use, so that a misspelt key does not pass unnoticed.
class Fields {
public:
    // A value that is not an object gives this one finding and leaves object_ null. The readers
    // below then return none without a word, so a wrong type does not also bring a "missing key"
    // for each required key. The message uses place_, since place has been moved from by then.
    Fields(const Json& value, std::string place, std::vector<Finding>& findings)
        : place_(std::move(place)), findings_(findings) {
        if (value.is_object()) {
            object_ = &value;
        } else {
            report(place_, "expected an object, found " + typeName(value));
        }
    }
    // A copy would run the destructor as well and report the same unknown keys a second time.
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;
    // A key is known once it was asked for, whatever its value turned out to be. There is no list
    // of allowed keys to keep up to date, but a new key must be asked for on each path that allows
    // it. These findings come after those made while the object was being read, in the tree's
    // sorted key order.
    ~Fields() {
        if (!object_) return;
        for (const auto& [key, value] : object_->items()) {
            if (!used_.contains(key)) report(at(key), std::string(kUnknownKey) + "\"" + key + "\"");
        }
    }

    [[nodiscard]] bool valid() const { return object_ != nullptr; }
    [[nodiscard]] const std::string& place() const { return place_; }
    [[nodiscard]] std::string at(const std::string& key) const { return place_ + "." + key; }
    // Does not mark the key as asked for: a key only tested with this still counts as unknown in
    // the destructor.
    [[nodiscard]] bool has(const std::string& key) const { return object_ && object_->contains(key); }

    // The value of a key, or none (reported when required).
    const Json* value(const std::string& key, bool required = false) {
        // Marked before the lookup, so one call both reads the key and declares it. The pointer
        // returned leads into the parsed tree and holds as long as that tree does. A key written
        // with the value null is found, not missing, and it is the typed readers that refuse it.
        used_.insert(key);
        if (!object_) return nullptr;
        auto it = object_->find(key);
        if (it == object_->end()) {
            if (required) report(place_, "missing key \"" + key + "\"");
            return nullptr;
        }
        return &*it;
    }

    // The pattern of the typed readers: none means absent or already reported, and callers need
    // not tell the two apart. A value_or after the call therefore gives the default in both cases
    // without hiding a mistake.
    std::optional<std::string> text(const std::string& key, bool required = false) {
        const Json* v = value(key, required);
        if (!v) return std::nullopt;
        if (!v->is_string()) {
            report(at(key), "expected a text, found " + typeName(*v));
            return std::nullopt;
        }
        return v->get<std::string>();
    }

    std::optional<bool> flag(const std::string& key) {
        const Json* v = value(key);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) {
            report(at(key), "expected a boolean, found " + typeName(*v));
            return std::nullopt;
        }
        return v->get<bool>();
    }

    std::optional<std::u16string> wideText(const std::string& key, bool required = false) {
        auto t = text(key, required);
        if (!t) return std::nullopt;
        return utf8ToUtf16(*t);
    }

    std::optional<std::int64_t> integer(const std::string& key, std::int64_t min, std::int64_t max,
                                        bool required = false) {
        const Json* v = value(key, required);
        if (!v) return std::nullopt;
        // True for signed and unsigned whole numbers alike. A number written with a point or an
        // exponent, such as 2.0, is kept as floating point and refused here.
        if (!v->is_number_integer()) {
            report(at(key), "expected a whole number, found " + typeName(*v));
            return std::nullopt;
        }
        // Values above the signed 64-bit range must be caught while still unsigned.
        // 18446744073709551615 would become -1 when read as int64, and a range with a negative
        // minimum, such as a chapter's frame, would let it in. The cast of max needs a max that is
        // not negative.
        const bool tooLarge = v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(max);
        const std::int64_t n = tooLarge ? max : v->get<std::int64_t>();
        if (tooLarge || n < min || n > max) {
            report(at(key), "must lie between " + std::to_string(min) + " and " + std::to_string(max));
            return std::nullopt;
        }
        return n;
    }

    std::optional<double> number(const std::string& key, double min, double max, bool required = false) {
        const Json* v = value(key, required);
        if (!v) return std::nullopt;
        if (!v->is_number()) {
            report(at(key), "expected a number, found " + typeName(*v));
            return std::nullopt;
        }
        const double d = v->get<double>();
        // A NaN compares false with both bounds, so the range test alone would let it through.
        // Whole numbers are accepted here too, as is_number covers them.
        if (!std::isfinite(d) || d < min || d > max) {
            report(at(key), "must lie between " + trimmed(min) + " and " + trimmed(max));
            return std::nullopt;
        }
        return d;
    }

    std::optional<Rgb> colour(const std::string& key) {
        const Json* v = value(key);
        if (!v) return std::nullopt;
        // The whole-number test comes first, as get would throw on a text. A value too large for
        // int64 turns negative and fails the lower bound. Once the test is passed, the narrowing
        // to 8 bits below loses nothing.
        if (!v->is_array() || v->size() != 3 || !std::all_of(v->begin(), v->end(), [](const Json& c) {
                return c.is_number_integer() && c.get<std::int64_t>() >= 0 && c.get<std::int64_t>() <= 255;
            })) {
            report(at(key), "expected a colour [red, green, blue], each 0 to 255");
            return std::nullopt;
        }
        return Rgb{(*v)[0].get<std::uint8_t>(), (*v)[1].get<std::uint8_t>(), (*v)[2].get<std::uint8_t>()};
    }

    // The elements of an array key (none when absent or not an array).
    const Json* array(const std::string& key, bool required = false) {
        const Json* v = value(key, required);
        if (!v) return nullptr;
        if (!v->is_array()) {
            report(at(key), "expected an array, found " + typeName(*v));
            return nullptr;
        }
        // An empty array is returned as it is and satisfies a required key; the caller's loop then
        // adds nothing.
        return v;
    }

    void report(std::string place, std::string message) { findings_.push_back({std::move(place), std::move(message)}); }

private:
    // std::to_string writes six decimals; this takes off the trailing zeros and then the point.
    // 0.001 comes as "0.001000" and becomes "0.001"; 20000 comes as "20000.000000" and becomes
    // "20000". Stopping at the point keeps the zeros of the whole part.
    static std::string trimmed(double d) {
        std::string s = std::to_string(d);
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
            const bool dot = s.back() == '.';
            s.pop_back();
            if (dot) break;
        }
        return s;
    }

    // Null when the value was not an object, which is what valid() tells.
    const Json* object_ = nullptr;
    std::string place_;
    std::vector<Finding>& findings_;
    // The keys asked for, whether or not the object has them.
    std::set<std::string> used_;
};

// Builds places such as "description.titles[0].audio[1]". NameOrder::start spells its places the
// same way, and Parser::names looks them up by that text, so the two must change together.
std::string indexed(const std::string& place, std::size_t i) { return place + "[" + std::to_string(i) + "]"; }

// The parsed tree keeps an object's keys sorted; the order a "names" object lists its languages in is
// read from the text beside it, by the object's place, since the first name written is the fallback.
class NameOrder final : public nlohmann::json_sax<Json> {
public:
    using Orders = std::map<std::string, std::vector<std::string>>;

    // Runs the second parse over the same text. The result of sax_parse is dropped because
    // parseDescription comes here only after the first parse has accepted the text.
    static Orders of(std::string_view json) {
        NameOrder order;
        (void)Json::sax_parse(json.begin(), json.end(), &order);
        return std::move(order.orders_);
    }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return start(false); }
    bool start_array(std::size_t) override { return start(true); }
    bool end_object() override { return end(); }
    bool end_array() override { return end(); }
    bool key(string_t& key) override {
        // Inside a container that is only counted, frames_.back() is an outer object or array, so
        // the key must not be written to it.
        if (beyond_ > 0) return true;
        frames_.back().key = key;
        // A key written twice is listed twice here; Parser::names drops the repeat.
        if (frames_.back().names) frames_.back().names->push_back(key);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Names lie a few levels down; deeper containers are only counted.
    static constexpr std::size_t kDepth = 16;

    // One per open container, the root first. Together the frames give the path to the value being
    // read.
    struct Frame {
        bool array = false;
        std::size_t next = 0;  // in an array: the index of the next element
        std::string key;       // in an object: the last key
        // Points to this object's list in orders_ when the object is the value of a "names" key,
        // else null. Adding entries to a std::map does not move the others, so the pointer holds
        // while further objects are recorded.
        std::vector<std::string>* names = nullptr;
    };

    // Called when a value is finished, be it a plain one or a container that was just closed. An
    // array's index moves on only then, so while an element is open, next is still that element's
    // own index.
    bool value() {
        if (beyond_ == 0 && !frames_.empty() && frames_.back().array) ++frames_.back().next;
        return true;
    }
    bool start(bool array) {
        // From the seventeenth level on, containers are counted and get no frame. The deepest
        // names the Parser asks for, such as description.titles[0].audio[1].names, are the sixth
        // container from the root, well within the limit.
        if (beyond_ > 0 || frames_.size() == kDepth) {
            ++beyond_;
            return true;
        }
        Frame frame;
        frame.array = array;
        // Only an object directly under a "names" key is recorded. The test that the parent is not
        // an array matters because an array's frame has no key of its own.
        if (!array && !frames_.empty() && !frames_.back().array && frames_.back().key == "names") {
            std::string place = "description";
            // Each open frame adds its step: the root with key "titles", an array at 0, an object
            // with key "audio", an array at 1 and an object with key "names" give
            // "description.titles[0].audio[1].names".
            for (const Frame& f : frames_) place += f.array ? "[" + std::to_string(f.next) + "]" : "." + f.key;
            // Emptied on purpose: when the text repeats a key, the tree keeps the last value, so
            // the order of an earlier object at this place must not linger.
            frame.names = &(orders_[place] = {});
        }
        frames_.push_back(std::move(frame));
        return true;
    }
    bool end() {
        if (beyond_ > 0) {
            // Closing the outermost counted container finishes one value of the last framed
            // container, which may be an array whose index has to move on.
            if (--beyond_ == 0) value();
            return true;
        }
        // The frame goes first, so that value() counts the closed container in its parent. After
        // the root is closed no frame is left, which value() allows for.
        frames_.pop_back();
        return value();
    }

    Orders orders_;
    std::vector<Frame> frames_;
    // How many open containers lie below the deepest frame; while it is above zero, frames_ stands
    // still.
    std::size_t beyond_ = 0;
};

// Each method takes a value and its place and returns a filled struct even when the value is
// faulty, so that one mistake does not hide those after it. Ids are kept as the text gives them
// and are not looked up here, so an object may name another that is read later.
class Parser {
public:
    Parser(std::vector<Finding>& findings, NameOrder::Orders nameOrder)
        : findings_(findings), nameOrder_(std::move(nameOrder)) {}

    Description parse(const Json& root, std::string folder) {
        Description d;
        d.folder = std::move(folder);
        Fields f(root, "description", findings_);
        if (!f.valid()) return d;
        // Read before any stream, since generated video takes the frame size as its default. Both
        // sides are kept or neither: a finding leaves the size the Description started with.
        if (const Json* size = f.value("frame_size")) {
            if (size->is_array() && size->size() == 2 && (*size)[0].is_number_integer() &&
                (*size)[1].is_number_integer() && (*size)[0].get<std::int64_t>() > 0 &&
                (*size)[0].get<std::int64_t>() <= kMaxFrameSide && (*size)[1].get<std::int64_t>() > 0 &&
                (*size)[1].get<std::int64_t>() <= kMaxFrameSide) {
                d.frameWidth = (*size)[0].get<std::int32_t>();
                d.frameHeight = (*size)[1].get<std::int32_t>();
            } else {
                f.report(f.at("frame_size"), "expected [width, height], each 1 to " + std::to_string(kMaxFrameSide));
            }
        }
        frameWidth_ = d.frameWidth;
        frameHeight_ = d.frameHeight;
        d.defaultLanguage = f.text("default_language").value_or("");
        // Checked only when a text was given: an absent key is allowed, and one of another type
        // has just been reported by text().
        if (f.has("default_language") && f.value("default_language")->is_string()) {
            if (auto mistake = languageCodeMistake(d.defaultLanguage)) f.report(f.at("default_language"), *mistake);
        }
        if (const Json* m = f.value("metadata")) d.metadata = metadata(*m, f.at("metadata"));
        if (const Json* first = f.value("first_segment")) {
            Fields ff(*first, f.at("first_segment"), findings_);
            if (const Json* v = ff.value("video", true)) d.firstSegmentVideo = source(*v, ff.at("video"), Kind::Video);
        }
        if (const Json* media = f.array("menu_media")) {
            for (std::size_t i = 0; i < media->size(); ++i)
                d.menuMedia.push_back(menuMedia((*media)[i], indexed(f.at("menu_media"), i)));
        }
        if (const Json* languages = f.array("languages", true)) {
            for (std::size_t i = 0; i < languages->size(); ++i)
                d.languages.push_back(language((*languages)[i], indexed(f.at("languages"), i)));
        }
        if (const Json* titles = f.array("titles", true)) {
            for (std::size_t i = 0; i < titles->size(); ++i)
                d.titles.push_back(title((*titles)[i], indexed(f.at("titles"), i)));
        }
        return d;
    }

private:
    // Frames, pictures and subpictures are addressed with 16-bit values.
    static constexpr std::int64_t kMaxFrameSide = 4096;
    // Small enough for the casts to 32 bits, signed or not, to lose nothing. At 25 frames a second
    // it is 400,000 seconds, about 111 hours.
    static constexpr std::int64_t kMaxFrames = 10'000'000;
    // 100 hours are 360,000 seconds, so the largest value is 99:59:59.
    static constexpr double kMaxSeconds = 359'999.0;  // under 100 hours, the limit of a time range text

    // What a source is expected to deliver. It decides which keys source() asks for when the
    // stream does not come from an AVI file.
    enum class Kind { Video, Audio, Subtitle };

    // A text is taken whole. An object becomes "key=value" lines, in the tree's sorted order and
    // not the written one: {"b": "2", "a": "1"} gives "a=1", a line break, "b=2". An entry that is
    // not a text is reported and left out, without leaving an empty line.
    std::u16string metadata(const Json& value, const std::string& place) {
        if (value.is_string()) return utf8ToUtf16(value.get<std::string>());
        if (value.is_object()) {
            std::string text;
            for (const auto& [key, v] : value.items()) {
                if (!v.is_string()) {
                    findings_.push_back({place + "." + key, "expected a text, found " + typeName(v)});
                    continue;
                }
                if (!text.empty()) text += '\n';
                text += key + "=" + v.get<std::string>();
            }
            return utf8ToUtf16(text);
        }
        findings_.push_back({place, "expected a text or an object of texts, found " + typeName(value)});
        return {};
    }

    // Lists the languages in the written order, then fetches each text from the tree. For {"en":
    // ..., "de": ...} the tree alone would put "de" first and so make it the fallback.
    Translations names(Fields& f, const std::string& key, bool required) {
        Translations out;
        const Json* v = f.value(key, required);
        if (!v) return out;
        if (!v->is_object()) {
            f.report(f.at(key), "expected an object of names by language, found " + typeName(*v));
            return out;
        }
        std::vector<std::string> languages;
        // Skips a language already listed, as the two sources below mostly name the same ones and
        // a repeated key appears twice in the recorded order.
        auto add = [&](const std::string& language) {
            if (std::find(languages.begin(), languages.end(), language) == languages.end())
                languages.push_back(language);
        };
        if (auto order = nameOrder_.find(f.at(key)); order != nameOrder_.end()) {
            for (const std::string& language : order->second) add(language);
        }
        // Whatever the text's order missed (a place two keys spell alike) follows in the tree's order.
        for (const auto& [language, text] : v->items()) add(language);
        for (const std::string& language : languages) {
            const auto it = v->find(language);
            // The recorded order may hold a language this object lacks, when another object's keys
            // spell the same place.
            if (it == v->end()) continue;
            const Json& text = *it;
            if (!text.is_string()) {
                f.report(f.at(key) + "." + language, "expected a text, found " + typeName(text));
                continue;
            }
            out.emplace_back(language, utf8ToUtf16(text.get<std::string>()));
        }
        return out;
    }

    // A missing id is reported and read as empty, so the rest of the object is still checked.
    std::string id(Fields& f) { return f.text("id", true).value_or(""); }

    // titleAvi: the file of a title's "avi", whose streams the title's sources may name by number alone.
    StreamSource source(const Json& value, const std::string& place, Kind kind,
                        const std::optional<std::string>& titleAvi = std::nullopt) {
        StreamSource s;
        s.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return s;
        // An AVI stream is chosen by the source's own "avi", or by "stream" alone when the title
        // names a file. Without a title file, a lone "stream" goes on to the generators and their
        // required keys.
        if (f.has("avi") || (titleAvi && f.has("stream"))) {
            AviStreamSource avi;
            // The source's own file wins over the title's. The dereference is sound because
            // without an own "avi" the condition above needs titleAvi.
            avi.file = f.has("avi") ? f.text("avi", true).value_or("") : *titleAvi;
            avi.stream = static_cast<std::uint32_t>(f.integer("stream", 0, 99, true).value_or(0));
            s.how = avi;
            return s;
        }
        // Subtitles have no "generate" key: their packets are the whole source, each drawn from a
        // picture or a text.
        if (kind == Kind::Subtitle) {
            GeneratedSubtitles subs;
            if (const Json* events = f.array("packets", true)) {
                for (std::size_t i = 0; i < events->size(); ++i)
                    subs.events.push_back(event((*events)[i], indexed(f.at("packets"), i)));
            }
            s.how = std::move(subs);
            return s;
        }
        const std::string generate = f.text("generate", true).value_or("");
        if (kind == Kind::Video) {
            if (generate != "video") {
                // A missing or mistyped "generate" was reported by text() and reads as empty; the
                // test keeps it from being reported twice.
                if (!generate.empty()) f.report(f.at("generate"), "a video stream is generated as \"video\"");
                return s;
            }
            GeneratedVideo v;
            // Read first, as it decides the default compression and which of the keys below are
            // allowed. An explicit "compression" further down still replaces the XVID set here.
            v.content = content(f);
            if (v.content == GeneratedContent::Real) v.compression = FourCC("XVID");
            // The frame size of the description, which parse() has stored by now; "width" and
            // "height" below replace it one by one.
            v.width = frameWidth_;
            v.height = frameHeight_;
            v.frames = static_cast<std::uint32_t>(f.integer("frames", 1, kMaxFrames, true).value_or(1));
            v.rate = static_cast<std::uint32_t>(f.integer("rate", 1, 1'000'000).value_or(v.rate));
            v.scale = static_cast<std::uint32_t>(f.integer("scale", 1, 1'000'000).value_or(v.scale));
            v.width = static_cast<std::int32_t>(f.integer("width", 1, kMaxFrameSide).value_or(v.width));
            v.height = static_cast<std::int32_t>(f.integer("height", 1, kMaxFrameSide).value_or(v.height));
            v.keyInterval =
                static_cast<std::uint32_t>(f.integer("key_interval", 1, kMaxFrames).value_or(v.keyInterval));
            v.frameBytes = static_cast<std::uint32_t>(f.integer("frame_bytes", 16, 1 << 20).value_or(v.frameBytes));
            if (v.content == GeneratedContent::Real) {
                // integer() above has already asked for the key, so it does not count as unknown;
                // real video needs this finding of its own.
                if (f.has("frame_bytes"))
                    f.report(f.at("frame_bytes"), "real video is as large as its encoder makes it");
                if (auto p = f.text("pattern")) {
                    if (*p != "bars" && *p != "colour")
                        f.report(f.at("pattern"), "a pattern is \"bars\" or \"colour\"");
                    v.bars = *p == "bars";
                }
                if (auto c = f.colour("colour")) v.colour = *c;
                v.text = f.text("text").value_or("");
                v.frameNumber = f.flag("frame_number").value_or(v.frameNumber);
                v.movingSquare = f.flag("moving_square").value_or(v.movingSquare);
            } else {
                for (const char* key : {"pattern", "colour", "text", "frame_number", "moving_square"}) {
                    if (f.has(key))
                        f.report(f.at(key), "made-up video shows no picture: \"content\": \"real\" draws one");
                }
            }
            if (auto c = f.text("compression")) {
                // Counted in bytes of the UTF-8 text, since the code is built from exactly four
                // bytes.
                if (c->size() == 4) {
                    v.compression = FourCC::fromBytes(std::as_bytes(std::span(c->data(), 4)));
                } else {
                    f.report(f.at("compression"), "a compression is four characters");
                }
            }
            s.how = v;
            return s;
        }
        if (generate != "mpeg" && generate != "pcm") {
            if (!generate.empty()) f.report(f.at("generate"), "an audio stream is generated as \"mpeg\" or \"pcm\"");
            return s;
        }
        GeneratedAudio a;
        a.coding = generate == "mpeg" ? GeneratedAudio::Coding::Mpeg : GeneratedAudio::Coding::Pcm;
        a.content = content(f);
        // Stays unset when not given or refused, unlike the fields below, which keep the struct's
        // defaults.
        a.seconds = f.number("seconds", 0.001, kMaxSeconds);
        a.channels = static_cast<std::uint16_t>(f.integer("channels", 1, 2).value_or(a.channels));
        if (a.coding == GeneratedAudio::Coding::Mpeg) {
            a.sampleRate = static_cast<std::uint32_t>(f.integer("sample_rate", 32000, 48000).value_or(a.sampleRate));
            // integer() checks only the ends of the range. 40000 lies between them and is stopped
            // here.
            if (a.sampleRate != 32000 && a.sampleRate != 44100 && a.sampleRate != 48000)
                f.report(f.at("sample_rate"), "MPEG audio is sampled at 32000, 44100 or 48000 Hz");
            a.bitrate = static_cast<std::uint32_t>(f.integer("bitrate", 32000, 320000).value_or(a.bitrate));
            static constexpr std::uint32_t kRates[] = {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                                       112000, 128000, 160000, 192000, 224000, 256000, 320000};
            // The same two steps as for the sample rate: 50000 is within the range but not in the
            // table.
            if (std::find(std::begin(kRates), std::end(kRates), a.bitrate) == std::end(kRates))
                f.report(f.at("bitrate"), "not a bit rate of MPEG audio layer III");
            if (a.content == GeneratedContent::Real) {
                a.toneHz = f.number("tone", 0, 20000).value_or(0);
            } else if (f.has("tone")) {
                f.report(f.at("tone"), "made-up MPEG frames are silent: \"content\": \"real\" encodes a tone");
            }
        } else {
            // PCM takes any whole rate in the range, with no table. "bitrate" is not asked for
            // here, nor "chunk_ms" for MPEG, so either one beside the wrong coding is reported as
            // unknown.
            a.sampleRate = static_cast<std::uint32_t>(f.integer("sample_rate", 8000, 192000).value_or(a.sampleRate));
            a.toneHz = f.number("tone", 0, 20000).value_or(0);
            a.chunkMilliseconds =
                static_cast<std::uint32_t>(f.integer("chunk_ms", 1, 1000).value_or(a.chunkMilliseconds));
        }
        s.how = a;
        return s;
    }

    // "content": "synthetic" (the default) or "real".
    static GeneratedContent content(Fields& f) {
        const std::string text = f.text("content").value_or("synthetic");
        if (text != "synthetic" && text != "real") f.report(f.at("content"), "content is \"synthetic\" or \"real\"");
        // Any text but "real" counts as synthetic, so after a misspelt value the remaining keys
        // are judged by the synthetic rules.
        return text == "real" ? GeneratedContent::Real : GeneratedContent::Synthetic;
    }

    SubtitleEvent event(const Json& value, const std::string& place) {
        SubtitleEvent e;
        e.place = place;
        Fields f(value, place, findings_);
        e.start = f.number("start", 0, kMaxSeconds, true).value_or(0);
        e.end = f.number("end", 0, kMaxSeconds, true).value_or(0);
        e.png = f.text("png");
        if (auto t = f.wideText("text")) e.text = *t;
        // valid() is tested because a value that is not an object has its finding already. An
        // empty "text" counts as none.
        if (!e.png && e.text.empty() && f.valid()) f.report(place, "a packet needs a \"png\" or a \"text\"");
        if (e.png && !e.text.empty()) f.report(place, "a packet has either a \"png\" or a \"text\", not both");
        // Set only when given and in range; otherwise the event keeps what its struct starts with.
        // The same holds for the colours below.
        if (auto l = f.integer("left", 0, kMaxFrameSide)) e.left = static_cast<std::int32_t>(*l);
        if (auto t = f.integer("top", 0, kMaxFrameSide)) e.top = static_cast<std::int32_t>(*t);
        if (auto c = f.colour("text_colour")) e.textColour = *c;
        if (auto c = f.colour("box_colour")) e.boxColour = *c;
        if (auto c = f.colour("border_colour")) e.borderColour = *c;
        return e;
    }

    TrackDescription track(const Json& value, const std::string& place, Kind kind,
                           const std::optional<std::string>& titleAvi) {
        TrackDescription t;
        t.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return t;
        t.id = id(f);
        t.title = f.text("title").value_or("");
        t.language = f.text("language", true).value_or("");
        t.typeCode = f.text("type", true).value_or("");
        t.names = names(f, "names", true);
        // titleAvi is handed on so that the track's source may give a stream number alone.
        if (const Json* s = f.value("source", true)) t.source = source(*s, f.at("source"), kind, titleAvi);
        return t;
    }

    ChapterDescription chapter(const Json& value, const std::string& place) {
        ChapterDescription c;
        c.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return c;
        c.id = id(f);
        // The whole signed 32-bit range is let through, negative frames included; only numbers
        // beyond it are refused here.
        c.frame =
            f.integer("frame", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), true)
                .value_or(0);
        c.names = names(f, "names", true);
        return c;
    }

    TitleDescription title(const Json& value, const std::string& place) {
        TitleDescription t;
        t.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return t;
        t.id = id(f);
        t.names = names(f, "names", true);
        // A title's streams may name a stream of the title's own AVI file without repeating it.
        const std::optional<std::string> avi = f.text("avi");
        // Gives the title's file to a source that has an "avi" key which read as empty. Sources
        // with only a "stream" got the file in source(), and generated ones are passed over, as
        // get_if returns null for them.
        auto fillAvi = [&](StreamSource& s) {
            if (auto* a = std::get_if<AviStreamSource>(&s.how); a && a->file.empty() && avi) a->file = *avi;
        };
        if (const Json* v = f.value("video")) t.video = source(*v, f.at("video"), Kind::Video, avi);
        if (const Json* audio = f.array("audio")) {
            for (std::size_t i = 0; i < audio->size(); ++i)
                t.audio.push_back(track((*audio)[i], indexed(f.at("audio"), i), Kind::Audio, avi));
        }
        if (const Json* subs = f.array("subtitles")) {
            for (std::size_t i = 0; i < subs->size(); ++i)
                t.subtitles.push_back(track((*subs)[i], indexed(f.at("subtitles"), i), Kind::Subtitle, avi));
        }
        fillAvi(t.video);
        for (auto& a : t.audio) fillAvi(a.source);
        for (auto& s : t.subtitles) fillAvi(s.source);
        if (const Json* chapters = f.array("chapters")) {
            for (std::size_t i = 0; i < chapters->size(); ++i)
                t.chapters.push_back(chapter((*chapters)[i], indexed(f.at("chapters"), i)));
        }
        t.defaultAudio = f.text("default_audio");
        t.defaultSubtitle = f.text("default_subtitle");
        return t;
    }

    // Each item is an object with one key, such as {"play": "t1"}. A faulty item is reported and
    // skipped, so later actions move up in the list returned; their places still carry the index
    // from the text.
    std::vector<ActionDescription> actions(Fields& f, const std::string& key) {
        std::vector<ActionDescription> out;
        const Json* list = f.array(key);
        if (!list) return out;
        static constexpr std::pair<const char*, ActionDescription::Kind> kKinds[] = {
            {"play", ActionDescription::Kind::Play},          {"resume", ActionDescription::Kind::Resume},
            {"menu", ActionDescription::Kind::Menu},          {"button", ActionDescription::Kind::Button},
            {"audio", ActionDescription::Kind::Audio},        {"subtitle", ActionDescription::Kind::Subtitle},
            {"audio_off", ActionDescription::Kind::AudioOff}, {"subtitle_off", ActionDescription::Kind::SubtitleOff},
        };
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string place = indexed(f.at(key), i);
            const Json& item = (*list)[i];
            // The order matters: size() and begin() say something about keys only once the item is
            // known to be an object, and begin() may be read only when there is an entry.
            if (!item.is_object() || item.size() != 1 || !item.begin().value().is_string()) {
                findings_.push_back({place, "an action is one key naming its kind and the id it acts on"});
                continue;
            }
            const std::string kind = item.begin().key();
            auto it =
                std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return kind == k.first; });
            if (it == std::end(kKinds)) {
                findings_.push_back({place, "unknown action \"" + kind + "\""});
                continue;
            }
            // The place ends in the kind, as in
            // "description.languages[0].menus[2].entry_actions[0].play", so that a later finding
            // about the id points at its value.
            out.push_back({it->second, item.begin().value().get<std::string>(), place + "." + kind});
        }
        return out;
    }

    ButtonDescription button(const Json& value, const std::string& place) {
        ButtonDescription b;
        b.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return b;
        b.id = id(f);
        b.text = f.wideText("text").value_or(u"");
        if (const Json* r = f.value("rect")) {
            Fields rf(*r, f.at("rect"), findings_);
            RectangleDescription rect;
            // The four are read before any is tested. Joined in one condition, the first failure
            // would leave the others unasked, and they would be reported as unknown.
            const auto left = rf.integer("left", 0, kMaxFrameSide, true);
            const auto top = rf.integer("top", 0, kMaxFrameSide, true);
            const auto width = rf.integer("width", 1, kMaxFrameSide, true);
            const auto height = rf.integer("height", 1, kMaxFrameSide, true);
            // A rectangle with a side missing or refused is dropped whole, and the button stays
            // without one.
            if (left && top && width && height) {
                rect = {static_cast<std::int32_t>(*left), static_cast<std::int32_t>(*top),
                        static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)};
                b.rectangle = rect;
            }
        }
        if (const Json* h = f.value("highlight")) {
            Fields hf(*h, f.at("highlight"), findings_);
            HighlightDescription highlight;
            highlight.place = f.at("highlight");
            highlight.png = hf.text("png");
            if (auto c = hf.colour("colour")) highlight.colour = *c;
            highlight.border = static_cast<std::int32_t>(hf.integer("border", 0, 64).value_or(highlight.border));
            highlight.fill = hf.colour("fill");
            // An empty object still makes a highlight, with the struct's defaults; only a value
            // that is not an object leaves the button without. A refused key inside it costs just
            // that key.
            if (hf.valid()) b.highlight = highlight;
        }
        b.up = f.text("up");
        b.down = f.text("down");
        b.left = f.text("left");
        b.right = f.text("right");
        b.actions = actions(f, "actions");
        return b;
    }

    MenuDescription menu(const Json& value, const std::string& place) {
        MenuDescription m;
        m.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return m;
        m.id = id(f);
        m.name = f.wideText("name").value_or(u"");
        // Kept as text; what the types are is not checked here.
        m.type = f.text("type", true).value_or("");
        if (const Json* bg = f.value("background")) {
            Fields bf(*bg, f.at("background"), findings_);
            BackgroundDescription b;
            b.place = f.at("background");
            b.media = bf.text("media", true).value_or("");
            b.startFrame = static_cast<std::int32_t>(bf.integer("start_frame", 0, kMaxFrames).value_or(0));
            // Left unset when absent, so that no end given stays distinct from an end at frame 0.
            // "audio_end" works the same way.
            if (auto e = bf.integer("end_frame", 0, kMaxFrames)) b.endFrame = static_cast<std::int32_t>(*e);
            b.audioStart = bf.number("audio_start", 0, kMaxSeconds).value_or(0);
            b.audioEnd = bf.number("audio_end", 0, kMaxSeconds);
            if (bf.valid()) m.background = b;
        }
        m.startingButton = f.text("starting_button");
        if (const Json* buttons = f.array("buttons")) {
            for (std::size_t i = 0; i < buttons->size(); ++i)
                m.buttons.push_back(button((*buttons)[i], indexed(f.at("buttons"), i)));
        }
        m.entryActions = actions(f, "entry_actions");
        m.endActions = actions(f, "end_actions");
        return m;
    }

    LanguageDescription language(const Json& value, const std::string& place) {
        LanguageDescription l;
        l.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return l;
        // The code is not compared with the table here, unlike "default_language" in parse().
        l.code = f.text("code", true).value_or("");
        l.startingMenu = f.text("starting_menu", true).value_or("");
        l.rootMenu = f.text("root_menu");
        if (const Json* menus = f.array("menus", true)) {
            for (std::size_t i = 0; i < menus->size(); ++i)
                l.menus.push_back(menu((*menus)[i], indexed(f.at("menus"), i)));
        }
        return l;
    }

    MenuMediaDescription menuMedia(const Json& value, const std::string& place) {
        MenuMediaDescription m;
        m.place = place;
        Fields f(value, place, findings_);
        if (!f.valid()) return m;
        m.id = id(f);
        // No title file is passed on, so a menu's streams must name their own "avi" or be
        // generated. The video is required, the audio is not.
        if (const Json* v = f.value("video", true)) m.video = source(*v, f.at("video"), Kind::Video);
        if (const Json* a = f.value("audio")) m.audio = source(*a, f.at("audio"), Kind::Audio);
        return m;
    }

    // The caller's list, so the parser must not outlive it.
    std::vector<Finding>& findings_;
    NameOrder::Orders nameOrder_;
    // Stand only until parse() copies the description's frame size, which it does before reading
    // any source.
    std::int32_t frameWidth_ = 720;
    std::int32_t frameHeight_ = 480;
};

// "line L, column C" of a byte offset of the text.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

ParsedDescription parseDescription(std::string_view json, std::string folder) {
    ParsedDescription out;
    // Set before parsing, so that a description that fails on its syntax still carries its folder.
    // It is copied here because it is moved into the parser later.
    out.description.folder = folder;
    Json root;
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's message carries its own prefix; keep the reason only.
        if (auto colon = what.find("syntax error"); colon != std::string::npos) what = what.substr(colon);
        // The library counts the byte from 1 and gives 0 when it has no position, hence the step
        // back to an offset that must not fall below zero.
        out.findings.push_back({lineAndColumn(json, e.byte == 0 ? 0 : e.byte - 1), what});
        out.complete = false;
        return out;
    }
    // The second pass over the text happens only here, after the tree was built, so it need not
    // report errors of its own. The parser writes straight into out.findings.
    Parser parser(out.findings, NameOrder::of(json));
    out.description = parser.parse(root, std::move(folder));
    // Judged by how each message begins, so no other finding may start with kUnknownKey. "unknown
    // action" differs at its second word and does make the result incomplete. With no findings at
    // all, all_of gives true.
    out.complete = std::all_of(out.findings.begin(), out.findings.end(),
                               [](const Finding& f) { return f.message.starts_with(kUnknownKey); });
    return out;
}

}  // namespace vexo
