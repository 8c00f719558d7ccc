// The catalogue of a menu file: its titles, each title's chapters and tracks, named in the menus' language.
// Built from the model on every call; nothing is cached.
#include "menu/MenuChunkUtility.h"
#include "menu/MenuTags.h"
#include "playback/MenuNavigator.h"
#include "playback/NodeLookup.h"

namespace vexo {

// Looks the text up by node id each time. An id below 1, a missing model, an unknown id or a
// lookup without translations all give an empty string, so callers can't tell these cases apart
// and simply get a nameless entry.
std::u16string MenuNavigator::translationText(std::int32_t lookupId, std::u16string_view language) const {
    if (lookupId < 1 || model_ == nullptr) return {};
    const MenuNode* lookup = std::as_const(*model_).findById(lookupId);
    if (lookup == nullptr) return {};
    std::vector<MenuNode*> found;
    lookup->getDescendantsByTagName(tags::Translation, found);
    const Translation* first = nullptr;
    for (const MenuNode* node : found) {
        // The search goes by tag name, so the cast filters out a node that carries the tag but
        // isn't a Translation.
        const auto* translation = dynamic_cast<const Translation*>(node);
        if (translation == nullptr) continue;
        if (translation->getLanguageCode() == language) return translation->getText();
        // Remembers the first translation as the fallback. With en and de stored, in that order,
        // asking for de returns the de text at once, while asking for fr runs through the loop and
        // returns the en text.
        if (first == nullptr) first = translation;
    }
    return first != nullptr ? first->getText() : std::u16string();
}

NavResult MenuNavigator::titleCatalog(Catalog& catalog) const {
    catalog.clear();
    const Media* holder = media();
    if (holder == nullptr) return NavResult::BadReference;
    for (const Title* title : childrenOf<Title>(*holder, tags::Title))
        catalog.push_back(
            {translationText(title->getTranslationLookupID(), currentLanguage_), std::nullopt, title->getObjectID()});
    return NavResult::Done;
}

// A titleId that matches no title is not an error: the result is Done with an empty catalog.
NavResult MenuNavigator::chapterCatalog(std::int32_t titleId, Catalog& catalog) const {
    catalog.clear();
    const Media* holder = media();
    if (holder == nullptr) return NavResult::BadReference;
    for (const Title* title : childrenOf<Title>(*holder, tags::Title)) {
        if (title->getObjectID() != titleId) continue;
        for (const Chapter* chapter : childrenOf<Chapter>(*title, tags::Chapter))
            catalog.push_back({translationText(chapter->getTranslationLookupID(), currentLanguage_), std::nullopt,
                               chapter->getObjectID()});
    }
    return NavResult::Done;
}

NavResult MenuNavigator::trackCatalog(TrackKind which, std::int32_t titleId, Catalog& catalog) const {
    catalog.clear();
    const Media* holder = media();
    if (holder == nullptr) return NavResult::BadReference;
    // Every kind other than Audio selects subtitles. The track's type must equal this string
    // exactly, case included.
    const std::u16string_view type = which == TrackKind::Audio ? u"audio" : u"subtitle";
    for (const Title* title : childrenOf<Title>(*holder, tags::Title)) {
        if (title->getObjectID() != titleId) continue;
        // A title whose tracks all lie in its chapters lists those of its first chapter.
        const MenuNode* trackHolder = title;
        // Tracks of either kind count here: a title with just an audio track of its own keeps
        // itself as the holder, and its chapters are not searched for subtitles.
        if (title->getChildrenByTagName(tags::MediaTrack).empty()) {
            const std::vector<MenuNode*> chapters = title->getChildrenByTagName(tags::Chapter);
            trackHolder = chapters.empty() ? nullptr : chapters.front();
        }
        // With neither tracks nor chapters there is nothing to list, and the call still ends in
        // Done.
        if (trackHolder == nullptr) break;
        for (const MediaTrack* track : childrenOf<MediaTrack>(*trackHolder, tags::MediaTrack)) {
            if (track->getType() != type) continue;
            // Unlike title and chapter entries, a track entry also carries its track ID, converted
            // to a narrow string.
            catalog.push_back({translationText(track->getTranslationLookupID(), currentLanguage_),
                               MenuChunkUtility::toNarrow(track->getTrackID()), track->getObjectID()});
        }
        break;
    }
    return NavResult::Done;
}

NavResult MenuNavigator::audioTrackCatalog(std::int32_t titleId, Catalog& catalog) const {
    return trackCatalog(TrackKind::Audio, titleId, catalog);
}

NavResult MenuNavigator::subtitleTrackCatalog(std::int32_t titleId, Catalog& catalog) const {
    return trackCatalog(TrackKind::Subtitle, titleId, catalog);
}

NavResult MenuNavigator::currentTitle(CatalogEntry& entry) const {
    // Returns before entry is touched, so on NotReady the caller's entry keeps its old contents.
    if (navigationState_ != NavigationState::TitlePlaying || currentTitleId_ < 0) return NavResult::NotReady;
    entry = CatalogEntry{};
    // The id is set before the media lookup, so it is filled in even when BadReference follows. If
    // no title has this id, the name stays empty and the result is Done.
    entry.id = currentTitleId_;
    const Media* holder = media();
    if (holder == nullptr) return NavResult::BadReference;
    for (const Title* title : childrenOf<Title>(*holder, tags::Title)) {
        if (title->getObjectID() != currentTitleId_) continue;
        entry.name = translationText(title->getTranslationLookupID(), currentLanguage_);
        break;
    }
    return NavResult::Done;
}

}  // namespace vexo
